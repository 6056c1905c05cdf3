#include "misc/exceptions/oxmiscException.h"

#include <algorithm>
#include <iterator>

namespace misc {
namespace {

constexpr wchar_t kUnknownError[] = L"Unknown error.";

// The whole catalogue, sorted by code for the binary search below.
constexpr oxErrorCatalogueRow kCatalogue[] = {
    {2018, L"Unexpected end of binary log stream!"},
    {2149, L"Unexpected end of output stream!"},
    {2157, L"Conversion from 64-bit data to 32-bit data failed"},
    {2576, L"Conversion from value to string failed"},
    {2578, L"String too big. It can not be stored"},
    {2579, L"Conversion from string to value failed"},
    {3600, L"The requested message doesn't exist!"},
    {3601, L"The requested file couldn't be loaded!"},
    {3602, L"Failed to unload the resource file!"},
    {3603, L"Failed locking specified resource!"},
    {3604, L"Failed loading specified resource!"},
    {3605, L"The requested resource was not found!"},
    {3606, L"Invalid entry found while parsing custom resource OXMSGMAP!"},
    {3607, L"Resource dll is not initialized!"},
    {5503, L"No container available, insertion failed."},
    {6000, L"USER_BREAK"},
    {6252, L"Parser not implemented!"},
    {6253, L"Unknown keyword!"},
    {7100, L"Undefined MATH EXCEPTION TYPE!!! Please review oxMathException"},
    {7101, L"Division by zero exception"},
    {7103, L"Incompatible vectors"},
    {7104, L"Incompatible matrices"},
    {7105, L"Matrix and vector are incompatible"},
    {7109, L"Incompatible pair of matrices for this operation"},
    {7110, L"Matrix not square"},
    {7111, L"Matrix creation parameters are invalid"},
    {7112, L"Vector creation parameters are invalid"},
    {7113, L"Determinant is zero, cannot find matrix inverse"},
    {8000, L"Unrecognized action string"},
    {8001, L"The given action string is already employed"},
    {8002, L"Given action was not found in action string sheet"},
    {8003, L"No action string found for given file keyword"},
    {8004, L"No keyword found for given action string"},
    {8005, L"A keyword was already assigned for the given action string"},
    {8006, L"Value is out of range"},
    {8007, L"UTF-8 encoding is not supported"},
    {10008, L"Unknown file format."},
    {10009, L"Duplicate message IDs found during string table generation for resource dll."},
    {10011, L"Index out of bounds"},
    {10012, L"Unexpected end of input stream!"},
    {10013, L"Conversion to ascii failed"},
};

constexpr bool IsSortedByCode() {
  for (std::size_t i = 1; i < std::size(kCatalogue); ++i) {
    if (kCatalogue[i - 1].code >= kCatalogue[i].code) return false;
  }
  return true;
}
static_assert(IsSortedByCode(), "the lookup needs the rows in ascending order of code");

}  // namespace

oxErrorCatalogue GetErrorCatalogue() noexcept { return {kCatalogue, std::size(kCatalogue)}; }

const wchar_t* GetCatalogueMessage(std::int32_t code) noexcept {
  const auto* row =
      std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), code,
                       [](const oxErrorCatalogueRow& r, std::int32_t c) { return r.code < c; });
  if (row == std::end(kCatalogue) || row->code != code) return kUnknownError;
  return row->message;
}

void ThrowMiscError(std::int32_t code) { throw oxmiscException(code, nullptr); }

}  // namespace misc

oxmiscException::oxmiscException(std::int32_t code, const misc::oxException* previous)
    : misc::oxException(code, misc::GetCatalogueMessage(code), previous) {}

void oxmiscException::Throw() const { throw oxmiscException(*this); }

misc::oxSharedPtr<misc::oxException> oxmiscException::Clone() const {
  return misc::oxSharedPtr<misc::oxException>(new oxmiscException(*this));
}
