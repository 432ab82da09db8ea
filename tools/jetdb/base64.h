// Base64 (RFC 4648, standard alphabet, with padding): how jetdb writes
// Binary and OLE values as JSON strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jetdb {

void appendBase64(std::string& out, std::span<const uint8_t> bytes);
std::string encodeBase64(std::span<const uint8_t> bytes);

// nullopt unless the text is canonical base64: standard alphabet, length a
// multiple of four, padding only at the end, unused bits zero.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);

}  // namespace jetdb
