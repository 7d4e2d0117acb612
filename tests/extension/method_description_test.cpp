// Reading EncodedMethod bytes: the records the call is built from, and refusal of every
// description that is short, malformed or not callable.
#include "method_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace quenby::extension;

namespace {

// Writes a description the way the encoder lays it out; entries are raw bytes.
struct Description {
    std::string interfaceName = "ICalc";
    std::string methodName = "Add";
    std::uint8_t returnType = 0x38;
    std::vector<std::vector<std::uint8_t>> entries;
    // Added to the count byte only, so that the count can disagree with the entries that really
    // follow.
    int countAdjust = 0;
    // Shifts the stored parameter offset while the entries stay where they are.
    int offsetAdjust = 0;

    // With the default names the 14-byte head is followed by the interface tag at 14, "ICalc" at
    // 15 to 19, its null at 20 and the method tag at 21. The count is at 23, the return type at
    // 24, "Add" at 25 to 27 and its null at 28. The entries therefore start at 29, and a single
    // 0xFF closes the description.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> b = {'W', 'y', 'n', 'd', 'T', 'o', 's', 'e', 1, 0, 0, 0, 0, 0};
        b.push_back(0x01);
        b.insert(b.end(), interfaceName.begin(), interfaceName.end());
        b.push_back(0);
        b.push_back(0x02);
        b.push_back(4);
        // The sum is unsigned, but the cast keeps its low byte, so three entries with an
        // adjustment of -1 still give 2.
        b.push_back(static_cast<std::uint8_t>(entries.size() + countAdjust));
        b.push_back(returnType);
        b.insert(b.end(), methodName.begin(), methodName.end());
        b.push_back(0);
        // Must be taken here, after the method name's null and before the first entry, because the
        // size at this point is the position of the entries.
        std::uint32_t offset = static_cast<std::uint32_t>(b.size() + offsetAdjust);
        // Fills the four zero bytes left at 10 to 13, low byte first: 29 becomes 1D 00 00 00.
        for (int i = 0; i < 4; ++i) b[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        for (const auto& e : entries) b.insert(b.end(), e.begin(), e.end());
        b.push_back(0xFF);
        return b;
    }
};

// Codes first, then the name and its null: {0x04, 0x14} with "a" gives 04 14 61 00. The codes are
// taken by value, so the caller's table row is not changed.
std::vector<std::uint8_t> Entry(std::vector<std::uint8_t> codes, const std::string& name) {
    codes.insert(codes.end(), name.begin(), name.end());
    codes.push_back(0);
    return codes;
}

// Two inputs and one output by reference, 43 bytes in all: 29 before the entries, 4 + 4 + 5 for
// them and 1 for the end tag. Other tests start from this valid description and spoil one thing at
// a time.
Description AddMethod() {
    Description d;
    d.entries = {Entry({0x04, 0x14}, "a"), Entry({0x04, 0x14}, "b"),
                 Entry({0x08, 0x42, 0x14}, "c")};
    return d;
}

bool Parse(const std::vector<std::uint8_t>& bytes, MethodDescription& m) {
    return ParseMethodDescription(bytes.data(), bytes.size(), m);
}

}  // namespace

TEST(MethodDescription, ReadsTheRecordsOfAnAddMethod) {
    MethodDescription m;
    ASSERT_TRUE(Parse(AddMethod().Bytes(), m));
    EXPECT_EQ("Add", m.methodName);
    EXPECT_EQ(0x38, m.returnType);
    // Has to stop the test on a wrong count, since the lines below index the vector.
    ASSERT_EQ(3u, m.parameters.size());
    EXPECT_EQ("a", m.parameters[0].name);
    EXPECT_EQ(Direction::In, m.parameters[0].direction);
    EXPECT_FALSE(m.parameters[0].byReference);
    EXPECT_EQ(ArgumentKind::Long, m.parameters[0].kind);
    EXPECT_EQ("c", m.parameters[2].name);
    EXPECT_EQ(Direction::Out, m.parameters[2].direction);
    EXPECT_TRUE(m.parameters[2].byReference);
    EXPECT_TRUE(IsServableSignature(m));
}

TEST(MethodDescription, MapsEachEntryToItsRecord) {
    struct Case {
        std::vector<std::uint8_t> codes;
        Direction direction;
        bool byReference;
        ArgumentKind kind;
        bool servable;
    } cases[] = {
        {{0x04, 0x12}, Direction::In, false, ArgumentKind::Short, true},
        {{0x04, 0x22}, Direction::In, false, ArgumentKind::Int, true},
        {{0x04, 0x28}, Direction::In, false, ArgumentKind::Float, true},
        {{0x04, 0x32}, Direction::In, false, ArgumentKind::String, true},
        {{0x04, 0x42, 0x14}, Direction::In, true, ArgumentKind::Long, true},
        {{0x10, 0x42, 0x32}, Direction::InOut, true, ArgumentKind::String, true},
        {{0x08, 0x42, 0x28}, Direction::Out, true, ArgumentKind::Float, true},
        // no DirectionCode: the entry starts with its TypeCode and is passed in
        {{0x14}, Direction::In, false, ArgumentKind::Long, true},
        {{0x42, 0x32}, Direction::In, true, ArgumentKind::String, true},
        {{0x04, 0x30}, Direction::In, false, ArgumentKind::Double, true},
        {{0x08, 0x42, 0x30}, Direction::Out, true, ArgumentKind::Double, true},
        {{0x04, 0x20}, Direction::In, false, ArgumentKind::ULong, true},
        {{0x04, 0x18}, Direction::In, false, ArgumentKind::UShort, true},
        {{0x10, 0x42, 0x24}, Direction::InOut, true, ArgumentKind::UInt, true},
        {{0x04, 0x34}, Direction::In, false, ArgumentKind::Bool, true},
        {{0x10, 0x42, 0x4C}, Direction::InOut, true, ArgumentKind::Currency, true},
        {{0x04, 0x50}, Direction::In, false, ArgumentKind::Decimal, true},
        {{0x04, 0x54}, Direction::In, false, ArgumentKind::Variant, true},
        {{0x08, 0x42, 0x54}, Direction::Out, true, ArgumentKind::Variant, true},
        {{0x04, 0x56, 0x30}, Direction::In, false, ArgumentKind::SafeArray, true},
        {{0x10, 0x42, 0x56, 0x54}, Direction::InOut, true, ArgumentKind::SafeArray, true},
        // kinds the call cannot carry
        {{0x04, 0x56, 0x38}, Direction::In, false, ArgumentKind::Unsupported, false},
        {{0x04, 0x42, 0x42, 0x54}, Direction::In, true, ArgumentKind::Unsupported, false},
        {{0x04, 0x38}, Direction::In, false, ArgumentKind::Unsupported, false},
        {{0x04, 0x40}, Direction::In, false, ArgumentKind::Unsupported, false},
        {{0x10, 0x42, 0x42, 0x14}, Direction::InOut, true, ArgumentKind::Unsupported, false},
        // an output not by reference
        {{0x08, 0x14}, Direction::Out, false, ArgumentKind::Long, false},
        {{0x10, 0x32}, Direction::InOut, false, ArgumentKind::String, false},
    };
    for (const Case& c : cases) {
        Description d;
        d.entries = {Entry(c.codes, "p")};
        MethodDescription m;
        SCOPED_TRACE(testing::PrintToString(c.codes));
        ASSERT_TRUE(Parse(d.Bytes(), m));
        ASSERT_EQ(1u, m.parameters.size());
        EXPECT_EQ(c.direction, m.parameters[0].direction);
        EXPECT_EQ(c.byReference, m.parameters[0].byReference);
        EXPECT_EQ(c.kind, m.parameters[0].kind);
        EXPECT_EQ("p", m.parameters[0].name);
        EXPECT_EQ(c.servable, IsServableSignature(m));
    }
}

TEST(MethodDescription, EveryTruncationIsRefused) {
    const std::vector<std::uint8_t> whole = AddMethod().Bytes();
    // Stops one short of the full size, which would parse. The last prefix, 42 of 43 bytes, lacks
    // only the end tag.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // Copied so that reading past n would leave the allocation (and be caught by a
        // checking heap), not silently read the rest of the description.
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(n));
        MethodDescription m;
        EXPECT_FALSE(ParseMethodDescription(part.data(), part.size(), m)) << n << " bytes";
    }
}

// Unlike an unsupported parameter, which parses and is turned down later, a return type that
// cannot be served makes the parse itself fail.
TEST(MethodDescription, RefusesMalformedOrUncallableDescriptions) {
    struct Case {
        const char* what;
        Description d;
    };
    std::vector<Case> cases;
    Description d = AddMethod();
    d.returnType = 0x42;
    cases.push_back({"pointer return type", d});
    d = AddMethod();
    d.returnType = 0x30;
    cases.push_back({"double return type", d});
    d = AddMethod();
    d.returnType = 0x28;
    cases.push_back({"float return type", d});
    d = AddMethod();
    // The count byte says 4, but after the third entry comes the end tag.
    d.countAdjust = 1;
    cases.push_back({"count above the entries", d});
    d = AddMethod();
    // The count byte says 2, so a third entry stands where the end tag is due.
    d.countAdjust = -1;
    cases.push_back({"count below the entries", d});
    d = AddMethod();
    // The stored offset is 30 while the entries start at 29, so it points into the first entry.
    d.offsetAdjust = 1;
    cases.push_back({"parameter offset elsewhere", d});
    for (const Case& c : cases) {
        MethodDescription m;
        EXPECT_FALSE(Parse(c.d.Bytes(), m)) << c.what;
    }

    // The positions hold only for the five-letter interface name of AddMethod: a longer name would
    // move the method tag away from 21 and the edit would hit another byte.
    struct Bytes {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } edits[] = {{"magic", 0, 'w'},
                 {"revision", 8, 2},
                 {"revision", 9, 1},
                 {"interface tag", 14, 3},
                 {"method tag", 21, 3}};
    for (const Bytes& e : edits) {
        auto b = AddMethod().Bytes();
        b[e.at] = e.value;
        MethodDescription m;
        EXPECT_FALSE(Parse(b, m)) << e.what;
    }

    auto trailing = AddMethod().Bytes();
    trailing.push_back(0);
    MethodDescription m;
    EXPECT_FALSE(Parse(trailing, m)) << "bytes after the end tag";
    // The length is not zero, so the refusal has to come from the null pointer and not from an
    // empty description.
    EXPECT_FALSE(ParseMethodDescription(nullptr, 40, m));
}

// The count is 0 and the parameter offset, 30 with this name, leads straight to the end tag.
TEST(MethodDescription, ReadsAMethodWithoutParameters) {
    Description d;
    d.methodName = "Fail";
    MethodDescription m;
    ASSERT_TRUE(Parse(d.Bytes(), m));
    EXPECT_EQ("Fail", m.methodName);
    EXPECT_TRUE(m.parameters.empty());
}

// The entries start at 321 here, stored as 41 01 00 00, so a reader that used only the lowest
// offset byte would look at 65.
TEST(MethodDescription, ReadsLongNamesPastOffset255) {
    Description d = AddMethod();
    d.interfaceName = std::string(200, 'I');
    d.methodName = std::string(100, 'M');
    MethodDescription m;
    ASSERT_TRUE(Parse(d.Bytes(), m));
    EXPECT_EQ(d.methodName, m.methodName);
    EXPECT_EQ(3u, m.parameters.size());
}
