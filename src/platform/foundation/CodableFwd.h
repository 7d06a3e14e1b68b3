// Forward declarations of the coding helpers, for model headers that only declare their
// encode/decode functions; the .cpp that defines them includes Codable.h.
#pragma once

namespace pivora {

class Encoder;
class Decoder;
class KeyedEncoder;
class KeyedDecoder;
class UnkeyedEncoder;
class UnkeyedDecoder;
class DecodingError;
class EncodingError;
template <class T>
struct CodingTag;
template <class T>
struct Coding;

}  // namespace pivora
