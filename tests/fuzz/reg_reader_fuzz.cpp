// libFuzzer target for the .reg reader: any input is either refused with a
// line that lies inside it, or gives a registry that the writer writes and the
// reader reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/posix/registry_file.h"

using platform::registry::ReadError;
using platform::registry::ReadRegFile;
using platform::registry::RegistryFile;
using platform::registry::WriteRegFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const unsigned char> input(data, size);
  RegistryFile file;
  if (const std::optional<ReadError> error = ReadRegFile(input, file)) {
    // Every line break, in UTF-16 too, holds a byte 0x0A.
    std::size_t lines = 1;
    for (unsigned char byte : input) lines += byte == '\n';
    if (error->line < 1 || error->line > lines || error->message.empty()) std::abort();
    return 0;
  }
  const std::string text = WriteRegFile(file);
  RegistryFile again;
  const std::span<const unsigned char> written(reinterpret_cast<const unsigned char*>(text.data()),
                                               text.size());
  if (ReadRegFile(written, again) || !(again == file) || WriteRegFile(again) != text) std::abort();
  return 0;
}
