/*
 * Turns an error number into an exception with a fixed English text. The texts sit in one constant
 * table sorted by code; the compiler checks that order, because the binary search in the lookup
 * relies on it. ThrowMiscError() constructs the exception and the constructor asks the lookup for
 * the text, so a number without a row still gives a complete exception with the fallback text.
 */
#include "misc/exceptions/oxmiscException.h"

#include <algorithm>
#include <iterator>

namespace misc {
namespace {

// Returned for every code without a row, so the lookup never gives null and the constructor can
// use its result unchecked.
constexpr wchar_t kUnknownError[] = L"Unknown error.";

// One row from its constant in misc::error: the code and the constant's name
// come from the same identifier, so neither can drift from the header.
#define MISC_CATALOGUE_ROW(constant, message) \
  { error::constant, (message), #constant }

// The whole catalogue, sorted by code for the binary search below.
constexpr oxErrorCatalogueRow kCatalogue[] = {
    MISC_CATALOGUE_ROW(kUnexpectedEndOfBinaryLogStream, L"Unexpected end of binary log stream!"),
    MISC_CATALOGUE_ROW(kUnexpectedEndOfOutputStream, L"Unexpected end of output stream!"),
    MISC_CATALOGUE_ROW(kConversion64To32BitFailed,
                       L"Conversion from 64-bit data to 32-bit data failed"),
    MISC_CATALOGUE_ROW(kValueToStringFailed, L"Conversion from value to string failed"),
    MISC_CATALOGUE_ROW(kStringTooBig, L"String too big. It can not be stored"),
    MISC_CATALOGUE_ROW(kStringToValueFailed, L"Conversion from string to value failed"),
    MISC_CATALOGUE_ROW(kMessageNotFound, L"The requested message doesn't exist!"),
    MISC_CATALOGUE_ROW(kFileNotLoaded, L"The requested file couldn't be loaded!"),
    MISC_CATALOGUE_ROW(kResourceUnloadFailed, L"Failed to unload the resource file!"),
    MISC_CATALOGUE_ROW(kResourceLockFailed, L"Failed locking specified resource!"),
    MISC_CATALOGUE_ROW(kResourceLoadFailed, L"Failed loading specified resource!"),
    MISC_CATALOGUE_ROW(kResourceNotFound, L"The requested resource was not found!"),
    MISC_CATALOGUE_ROW(kInvalidMessageMapEntry,
                       L"Invalid entry found while parsing custom resource OXMSGMAP!"),
    MISC_CATALOGUE_ROW(kResourceDllNotInitialized, L"Resource dll is not initialized!"),
    MISC_CATALOGUE_ROW(kNoContainerAvailable, L"No container available, insertion failed."),
    MISC_CATALOGUE_ROW(kUserBreak, L"USER_BREAK"),
    MISC_CATALOGUE_ROW(kParserNotImplemented, L"Parser not implemented!"),
    MISC_CATALOGUE_ROW(kUnknownKeyword, L"Unknown keyword!"),
    MISC_CATALOGUE_ROW(kUndefinedMathException,
                       L"Undefined MATH EXCEPTION TYPE!!! Please review oxMathException"),
    MISC_CATALOGUE_ROW(kDivisionByZero, L"Division by zero exception"),
    MISC_CATALOGUE_ROW(kIncompatibleVectors, L"Incompatible vectors"),
    MISC_CATALOGUE_ROW(kIncompatibleMatrices, L"Incompatible matrices"),
    MISC_CATALOGUE_ROW(kIncompatibleMatrixAndVector, L"Matrix and vector are incompatible"),
    MISC_CATALOGUE_ROW(kIncompatibleMatrixPair,
                       L"Incompatible pair of matrices for this operation"),
    MISC_CATALOGUE_ROW(kMatrixNotSquare, L"Matrix not square"),
    MISC_CATALOGUE_ROW(kInvalidMatrixParameters, L"Matrix creation parameters are invalid"),
    MISC_CATALOGUE_ROW(kInvalidVectorParameters, L"Vector creation parameters are invalid"),
    MISC_CATALOGUE_ROW(kZeroDeterminant, L"Determinant is zero, cannot find matrix inverse"),
    MISC_CATALOGUE_ROW(kUnrecognizedActionString, L"Unrecognized action string"),
    MISC_CATALOGUE_ROW(kActionStringInUse, L"The given action string is already employed"),
    MISC_CATALOGUE_ROW(kActionNotFound, L"Given action was not found in action string sheet"),
    MISC_CATALOGUE_ROW(kNoActionStringForKeyword, L"No action string found for given file keyword"),
    MISC_CATALOGUE_ROW(kNoKeywordForActionString, L"No keyword found for given action string"),
    MISC_CATALOGUE_ROW(kKeywordAlreadyAssigned,
                       L"A keyword was already assigned for the given action string"),
    MISC_CATALOGUE_ROW(kValueOutOfRange, L"Value is out of range"),
    MISC_CATALOGUE_ROW(kUtf8NotSupported, L"UTF-8 encoding is not supported"),
    MISC_CATALOGUE_ROW(kUnknownFileFormat, L"Unknown file format."),
    MISC_CATALOGUE_ROW(
        kDuplicateMessageIds,
        L"Duplicate message IDs found during string table generation for resource dll."),
    MISC_CATALOGUE_ROW(kIndexOutOfBounds, L"Index out of bounds"),
    MISC_CATALOGUE_ROW(kUnexpectedEndOfInputStream, L"Unexpected end of input stream!"),
    MISC_CATALOGUE_ROW(kConversionToAsciiFailed, L"Conversion to ascii failed"),
};

#undef MISC_CATALOGUE_ROW

// unreached on Linux: run by the compiler only, in a static_assert
constexpr bool IsSortedByCode() {
  for (std::size_t i = 1; i < std::size(kCatalogue); ++i) {
    // Equal codes fail as well as descending ones: with two rows for 7101 the search would stop at
    // the first, and the text of the second could never be reached.
    if (kCatalogue[i - 1].code >= kCatalogue[i].code) return false;
  }
  return true;
}
// A row added in the wrong place stops the build here instead of making lookups miss at run time.
static_assert(IsSortedByCode(), "the lookup needs the rows in ascending order of code");

}  // namespace

// The result points into the static table: it owns nothing and stays valid for the whole run.
oxErrorCatalogue GetErrorCatalogue() noexcept { return {kCatalogue, std::size(kCatalogue)}; }

const wchar_t* GetCatalogueMessage(std::int32_t code) noexcept {
  // Finds the first row whose code is not below the one asked for: 7101 lands on its own row, 2150
  // on the row of 2157, and 10014, above the last code 10013, on the end.
  const auto* row =
      std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), code,
                       [](const oxErrorCatalogueRow& r, std::int32_t c) { return r.code < c; });
  // The end is tested first, since there is no row to read there. A row with another code means a
  // gap: 2150 found 2157, so the fallback is returned.
  if (row == std::end(kCatalogue) || row->code != code) return kUnknownError;
  return row->message;
}

void ThrowMiscError(std::int32_t code) { throw oxmiscException(code, nullptr); }

}  // namespace misc

// The text is looked up before the base is constructed. `previous` may be null, as
// ThrowMiscError() passes it, when no earlier exception caused the error.
oxmiscException::oxmiscException(std::int32_t code, const misc::oxException* previous)
    : misc::oxException(code, misc::GetCatalogueMessage(code), previous) {}

// Throws a copy typed as this class even when called through a base reference, so a handler for
// oxmiscException still matches.
void oxmiscException::Throw() const { throw oxmiscException(*this); }

// If the copy constructor throws, the new expression frees its memory itself and no handle is
// made.
misc::oxSharedPtr<misc::oxException> oxmiscException::Clone() const {
  return misc::oxSharedPtr<misc::oxException>(new oxmiscException(*this));
}
