// The umbrella header: includes every public header of the library.

#ifndef MISC_MISC_H_
#define MISC_MISC_H_

#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/basictypes/oxStoredEncoding.h"
#include "misc/exceptions/conversions.h"
#include "misc/exceptions/oxException.h"
#include "misc/exceptions/oxIdxRangeException.h"
#include "misc/exceptions/oxMemoryException.h"
#include "misc/exceptions/oxmiscException.h"
#include "misc/streams/oxBinStream.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "misc/strings/oxString.h"
#include "misc/sync/oxMutex.h"
#include "misc/sync/oxSharedPtr.h"

#endif  // MISC_MISC_H_
