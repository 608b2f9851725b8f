/*
 * Checks how event parameters are sorted by kind, limited to eight of each, written to numbered
 * JSON slots and printed as text. Overload choice is tested twice: at compile time for which types
 * are accepted at all, and at run time for where an accepted value lands. The slot tests pass a
 * filled Params through EventData to JSON, so they cover the mapping as well as the container.
 * Console output is captured because a refused value shows up as an error line, not as an
 * exception.
 */
#include "QuorvaneCore/Core/Params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvaneCore/Core/DataModels/EventData.h"
#include "support/ConsoleCapture.h"

using engine::LogType;

namespace {

// Because the call depends on V, a deleted, missing or ambiguous overload makes this false instead
// of breaking the build. That is what lets the assertions below state that a type is rejected.
template <typename V>
concept Settable = requires(Params p, V v) { p.Set("k", v); };

// Which overload a value picks, told by the kind of slot it lands in.
template <typename V>
std::string KindOf(V value) {
    // One Set on an empty object fills at most one list, so the order of the checks does not
    // affect the answer. The value is taken by copy, so a literal arrives as const char* and a
    // char array as char*.
    Params p;
    p.Set("k", value);
    if (!p.stringVals.empty()) return "string";
    if (!p.intVals.empty()) return "int";
    if (!p.doubleVals.empty()) return "double";
    return "none";
}

}  // namespace

// A literal must never reach a numeric or boolean slot, and the types that would
// convert silently do not compile at all.
static_assert(Settable<const char*> && Settable<std::string> && Settable<std::string_view> && Settable<char*>);
// Float is accepted because widening it to double loses nothing.
static_assert(Settable<std::int32_t> && Settable<double> && Settable<float>);
// A bare nullptr is refused at compile time, while a const char* that happens to be null is
// accepted and handled at run time, as the first test shows.
static_assert(!Settable<bool> && !Settable<char> && !Settable<std::int64_t> && !Settable<unsigned> &&
              !Settable<std::nullptr_t> && !Settable<long double> && !Settable<std::vector<int>>);

TEST(Params, EachValueLandsInTheSlotOfItsKind) {
    char buffer[] = "mutable";
    const std::string text = "text";
    EXPECT_EQ(KindOf("literal"), "string");
    EXPECT_EQ(KindOf(buffer), "string");
    EXPECT_EQ(KindOf(text), "string");
    EXPECT_EQ(KindOf(std::string_view("view")), "string");
    EXPECT_EQ(KindOf(std::string("temporary")), "string");
    EXPECT_EQ(KindOf(7), "int");
    EXPECT_EQ(KindOf(2.5), "double");
    EXPECT_EQ(KindOf(2.5f), "double");
    const char* none = nullptr;
    // A null pointer must be stored as an empty string; building a std::string directly from it
    // would be undefined behaviour. The key still takes a slot, since at(0) would throw on an
    // empty list.
    EXPECT_EQ(Params().Set("k", none).stringVals.at(0).second, "");
}

TEST(Params, BoundedPerKindOverwritesInPlaceAndMapsToSlots) {
    struct Case {
        const char* name;
        int strings, ints, doubles;  // distinct new keys added of each kind
        std::vector<std::string> errorsContain;
    };
    // The error lists are compared whole, so the number of messages counts too. Ten doubles means
    // the ninth and the tenth are each refused, hence the same message twice, and the first case
    // expects no error at all.
    const std::vector<Case> cases = {
        {"within the bounds", 8, 8, 8, {}},
        {"ninth string", 9, 0, 0, {"You cannot set more than 8 string values for event parameters."}},
        {"ninth int", 0, 9, 0, {"You cannot set more than 8 int values for event parameters."}},
        {"tenth double", 0, 0, 10,
         {"You cannot set more than 8 double values for event parameters.",
          "You cannot set more than 8 double values for event parameters."}},
    };
    for (const Case& c : cases) {
        // Created anew for each case, so errors from one case cannot count towards the next.
        testsupport::ConsoleCapture console;
        Params p = Params::New();
        for (int i = 1; i <= c.strings; ++i) p.Set("s" + std::to_string(i), "v" + std::to_string(i));
        for (int i = 1; i <= c.ints; ++i) p.Set("i" + std::to_string(i), i);
        for (int i = 1; i <= c.doubles; ++i) p.Set("d" + std::to_string(i), i + 0.5);
        EXPECT_EQ(console.Texts(LogType::Error), c.errorsContain) << c.name;
        EXPECT_EQ(p.stringVals.size(), static_cast<std::size_t>(std::min(c.strings, 8))) << c.name;
        EXPECT_EQ(p.intVals.size(), static_cast<std::size_t>(std::min(c.ints, 8))) << c.name;
        EXPECT_EQ(p.doubleVals.size(), static_cast<std::size_t>(std::min(c.doubles, 8))) << c.name;

        // An existing key is always writable, full or not, and keeps its slot.
        console.Clear();
        // The guard matters: with no strings added, setting s3 would create a new key instead of
        // overwriting one. In the nine-string case the list is already full, so this passes only
        // if an existing key is looked up before the limit is applied.
        if (c.strings >= 3) p.Set("s3", "again");
        if (c.ints >= 3) p.Set("i3", 33);
        EXPECT_TRUE(console.Texts(LogType::Error).empty()) << c.name;

        EventData record;
        record.SetParameters(p);
        // The object is const, and nlohmann's operator[] on a const object requires the key to
        // exist. The reads below therefore rely on ToJson writing all eight slots of each kind,
        // used or not.
        const nlohmann::ordered_json json = record.ToJson();
        for (int slot = 1; slot <= 8; ++slot) {
            const std::string n = std::to_string(slot);
            if (slot <= c.strings) {
                EXPECT_EQ(json["key_string" + n], "s" + n) << c.name;
                // Slot 3 holds the overwritten value under its old key, which shows that
                // overwriting does not move an entry to the end. With nine strings, slot 8 still
                // holds s8 and v8, and s9 appears nowhere.
                EXPECT_EQ(json["value_string" + n], slot == 3 ? "again" : "v" + n) << c.name;
            } else {
                EXPECT_TRUE(json["key_string" + n].is_null()) << c.name << " slot " << slot;
                EXPECT_TRUE(json["value_string" + n].is_null()) << c.name << " slot " << slot;
            }
            if (slot <= c.ints) {
                EXPECT_EQ(json["key_int" + n], "i" + n) << c.name;
                EXPECT_EQ(json["value_int" + n], slot == 3 ? 33 : slot) << c.name;
            } else {
                EXPECT_TRUE(json["key_int" + n].is_null()) << c.name;
                // An unused numeric slot has a null key but a value of 0, unlike strings, where
                // both are null. Only the key tells an empty slot from a stored zero.
                EXPECT_EQ(json["value_int" + n], 0) << c.name;
            }
            if (slot <= c.doubles) {
                EXPECT_EQ(json["key_double" + n], "d" + n) << c.name;
                // No double is overwritten above, so slot 3 keeps its first value, 3.5.
                EXPECT_EQ(json["value_double" + n], slot + 0.5) << c.name;
            } else {
                EXPECT_TRUE(json["key_double" + n].is_null()) << c.name;
                EXPECT_EQ(json["value_double" + n], 0.0) << c.name;
            }
        }
        EXPECT_TRUE(json["custom_data"].is_null()) << c.name;
    }
}

TEST(Params, TwoStringsOneIntAndCustomDataMapToTheirSlotsTheRestNull) {
    EventData record;
    // Slots are numbered separately for each kind, so n, the third value set, goes to key_int1.
    // The custom string has a field of its own and uses up no string slot.
    record.SetParameters(Params::New().Set("a", "1").Set("b", "2").Set("n", 5).CustomString("free"));
    const nlohmann::ordered_json json = record.ToJson();
    EXPECT_EQ(json["key_string1"], "a");
    EXPECT_EQ(json["key_string2"], "b");
    EXPECT_TRUE(json["key_string3"].is_null());
    EXPECT_TRUE(json["value_string3"].is_null());
    EXPECT_EQ(json["key_int1"], "n");
    EXPECT_EQ(json["value_int1"], 5);
    EXPECT_TRUE(json["key_int2"].is_null());
    EXPECT_TRUE(json["key_double1"].is_null());
    EXPECT_EQ(json["custom_data"], "free");
}

TEST(Params, ToStringListsKindsInOrderThenCustomData) {
    struct Case {
        Params params;
        const char* expected;
    };
    // The last case sets its values as double, int, string, yet expects string, int, double, so
    // output follows the kind and not the order of the calls. The double must print as 0.1, not
    // padded to 0.100000, and an empty custom string counts as none.
    const std::vector<Case> cases = {
        {Params::New(), "no parameters"},
        {Params::New().CustomString(""), "no parameters"},
        {Params::New().CustomString("only"), "customData: only"},
        {Params::New().Set("d", 0.1).Set("i", -3).Set("s", "x").CustomString("c"), "s: x, i: -3, d: 0.1, customData: c"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.params.ToString(), c.expected);
}
