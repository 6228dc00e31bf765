#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvan::testing {

/// The name of the record DecipherFbxBinary stands in the key block's place.
std::string DecipheredKeyBlockName();

/// Deciphers an encrypted binary file of our file layer, with an
/// independent implementation of its cipher, into bytes the binary reader
/// walks as one section: the header section as written, then, where the
/// null record ending it and the 160-byte key block were, one empty record
/// named DecipheredKeyBlockName(), then the deciphered records and footer
/// (the zero bytes completing the last cipher block cut off). False with the
/// fault in `error` when the file is not laid out so.
bool DecipherFbxBinary(const std::vector<uint8_t>& encrypted, std::vector<uint8_t>& logical, std::string& error);

}  // namespace orvan::testing
