#include "platform/compression/Lzfse.h"

#include "TestData.h"
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

namespace pivora {
namespace {

using testing::readVectorFile;
using testing::vectorNames;

TEST(LzfseDecode, EveryReferenceVectorDecodesExactly) {
    for (const std::string& name : vectorNames()) {
        SCOPED_TRACE(name);
        const auto expected = readVectorFile(name + ".bin");
        const auto stream = readVectorFile(name + ".lzfse");
        EXPECT_EQ(lzfseDecode(stream), expected);
    }
}

}  // namespace
}  // namespace pivora
