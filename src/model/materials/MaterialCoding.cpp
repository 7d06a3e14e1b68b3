#include "model/materials/MaterialCoding.h"

namespace pivora::coding {

void encodeUnitCase(Encoder& encoder, const std::string& key) { encodeEnumCase(encoder, key); }

std::size_t decodeUnitCase(const Decoder& decoder, const std::vector<std::string>& keys) {
    const KeyedDecoder container = decoder.keyed();
    std::size_t found = keys.size();
    int count = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (container.contains(keys[i])) {
            found = i;
            ++count;
        }
    }
    if (count != 1) throw enumCaseCountError(decoder);  // unknown members are not counted
    container.nestedKeyed(keys[found]);  // the payload must be an object; its members are ignored
    return found;
}

}  // namespace pivora::coding
