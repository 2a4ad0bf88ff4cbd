/*
 * Pins down when a bindable value calls its OnChange handlers and what text it gives. SetValue
 * compares the new value with the held one; if they differ it stores the new one and runs the
 * handlers in the order they were added, otherwise the holder keeps what it has and no handler
 * runs. What counts as equal depends on the held type: amount for decimals, content for text,
 * identity for references whose target has no equality. The last test calls ValueText directly for
 * the float and double forms.
 */
#include "data/bindable_property.h"

#include <gtest/gtest.h>

#include <limits>

namespace HotDll::Core {
namespace {

template <typename T>
struct Recorded {
  BindableProperty<T> holder;
  std::vector<T> seen;
  explicit Recorded(T initial) : holder(std::move(initial)) {
    // Added after the holder is built, so the initial value is not recorded. The handler keeps
    // this object's address, so a Recorded must stay where it was constructed while the holder can
    // call it.
    holder.OnChange.push_back([this](T v) { seen.push_back(v); });
  }
};

TEST(BindableProperty, IntCallsHandlersOnlyForADifferentValue) {
  BindableProperty<int32_t> hp(5);
  std::vector<std::string> calls;
  hp.OnChange.push_back([&](int32_t v) { calls.push_back("a" + std::to_string(v) + "/" + std::to_string(hp.Value())); });
  hp.OnChange.push_back([&](int32_t v) { calls.push_back("b" + std::to_string(v)); });
  hp.SetValue(5);
  EXPECT_TRUE(calls.empty());
  hp.SetValue(6);
  EXPECT_EQ(calls, (std::vector<std::string>{"a6/6", "b6"}));  // stored before the handlers run
  hp.Clear();
  EXPECT_EQ(hp.Value(), 0);
  // Clear has taken the value from 6 to 0 without a call, and this 0 equals what is now held, so
  // the count stays at the 2 calls made for 6.
  hp.SetValue(0);
  EXPECT_EQ(calls.size(), 2u);
  const int32_t& read = hp;
  EXPECT_EQ(read, 0);
}

TEST(BindableProperty, FloatingPointEqualityTreatsNaNAndSignedZeroAsEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { double held, assigned; bool calls; };
  // Plain == would report a change whenever NaN is set over NaN. There is no tolerance either: the
  // last case moves 1.0 to the next double above it, and that counts as a change.
  for (Case c : {Case{nan, nan, false}, Case{0.0, -0.0, false}, Case{-0.0, 0.0, false},
                 Case{1.5, 1.5, false}, Case{1.5, nan, true}, Case{nan, 1.5, true},
                 Case{1.0, std::nextafter(1.0, 2.0), true}}) {
    Recorded<double> d(c.held);
    d.holder.SetValue(c.assigned);
    EXPECT_EQ(d.seen.size(), c.calls ? 1u : 0u) << c.held << " <- " << c.assigned;
  }
  Recorded<float> f(std::numeric_limits<float>::quiet_NaN());
  // The two NaNs differ in their bits, so comparing bit patterns would report a change here.
  f.holder.SetValue(std::numeric_limits<float>::signaling_NaN());
  EXPECT_TRUE(f.seen.empty());
}

TEST(BindableProperty, DecimalsCompareByAmountAndKeepTheirScale) {
  Recorded<Decimal> d(Decimal::Parse("1.0"));
  // Coefficient 10 at scale 1 against 100 at scale 2 is the same amount, so the assignment is
  // dropped along with its scale.
  d.holder.SetValue(Decimal::Parse("1.00"));
  EXPECT_TRUE(d.seen.empty());
  EXPECT_EQ(d.holder.ToString(), "1.0");  // the held value stays
  d.holder.SetValue(Decimal::Parse("1.50"));
  ASSERT_EQ(d.seen.size(), 1u);
  EXPECT_EQ(d.holder.ToString(), "1.50");
  // Clear goes to a default Decimal with scale 0, hence "0" and not "0.00".
  d.holder.Clear();
  EXPECT_EQ(d.holder.ToString(), "0");
}

TEST(BindableProperty, TextComparesByContentAndNoObjectReadsNull) {
  Recorded<Object> text(MakeText("abc"));
  text.holder.SetValue(MakeText(std::string("ab") + "c"));  // another object, same content
  EXPECT_TRUE(text.seen.empty());
  text.holder.SetValue(nullptr);
  ASSERT_EQ(text.seen.size(), 1u);
  EXPECT_EQ(text.seen[0], nullptr);
  EXPECT_EQ(text.holder.ToString(), "null");
  text.holder.SetValue(nullptr);
  EXPECT_EQ(text.seen.size(), 1u);
  text.holder.SetValue(MakeText("x"));
  EXPECT_EQ(text.holder.ToString(), "x");
  text.holder.Clear();
  EXPECT_EQ(text.holder.Value(), nullptr);
  EXPECT_EQ(text.seen.size(), 2u);
}

TEST(BindableProperty, ReferencesWithoutValueEqualityCompareByIdentity) {
  struct Record { int id; };
  auto a = std::make_shared<Record>(Record{1});
  Recorded<std::shared_ptr<Record>> r(a);
  r.holder.SetValue(a);
  // Same id but another object, and Record has no operator==, so this is the one change counted.
  r.holder.SetValue(std::make_shared<Record>(Record{1}));
  EXPECT_EQ(r.seen.size(), 1u);
  Recorded<std::shared_ptr<std::string>> s(std::make_shared<std::string>("q"));
  s.holder.SetValue(std::make_shared<std::string>("q"));
  EXPECT_TRUE(s.seen.empty());
  EXPECT_EQ(s.holder.ToString(), "q");
}

TEST(BindableProperty, HandlerSettingTheHolderAgainNests) {
  BindableProperty<int32_t> p(0);
  std::vector<std::string> calls;
  p.OnChange.push_back([&](int32_t v) {
    calls.push_back("first " + std::to_string(v));
    if (v == 1) p.SetValue(2);
  });
  p.OnChange.push_back([&](int32_t v) { calls.push_back("second " + std::to_string(v)); });
  // Setting 1 runs the first handler, which sets 2 before the second handler has had its turn for
  // 1. The inner SetValue runs both handlers with 2, then the outer call goes on and gives the
  // second handler its own 1. The last value a handler receives can thus be older than the held
  // one.
  p.SetValue(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "first 2", "second 2", "second 1"}));
  EXPECT_EQ(p.Value(), 2);
}

TEST(BindableProperty, TextFormsOfEveryHeldType) {
  EXPECT_EQ(BindableProperty<bool>(true).ToString(), "True");
  EXPECT_EQ(BindableProperty<bool>(false).ToString(), "False");
  EXPECT_EQ(BindableProperty<uint8_t>(200).ToString(), "200");
  EXPECT_EQ(BindableProperty<int8_t>(-5).ToString(), "-5");
  EXPECT_EQ(BindableProperty<int16_t>(-32768).ToString(), "-32768");
  EXPECT_EQ(BindableProperty<uint16_t>(65535).ToString(), "65535");
  EXPECT_EQ(BindableProperty<int32_t>(-7).ToString(), "-7");
  EXPECT_EQ(BindableProperty<uint32_t>(4000000000u).ToString(), "4000000000");
  EXPECT_EQ(BindableProperty<int64_t>(std::numeric_limits<int64_t>::min()).ToString(), "-9223372036854775808");
  EXPECT_EQ(BindableProperty<uint64_t>(18446744073709551615ull).ToString(), "18446744073709551615");
  EXPECT_EQ(BindableProperty<char16_t>(u'A').ToString(), "A");
  EXPECT_EQ(BindableProperty<char16_t>(u'中').ToString(), "中");
  BindableProperty<char16_t> zero(u'x');
  zero.Clear();
  // The expected text has length 1; a "\0" literal would convert to an empty string and not match.
  EXPECT_EQ(zero.ToString(), std::string(1, '\0'));
}

TEST(ValueText, FloatingPointUsesTheShortestGeneralForm) {
  struct Case { double value; const char* text; };
  // 1e14 is still written out and 1e15 takes an exponent; so does 0.00001, while 0.0001 does not.
  // The exponent has a sign and at least two digits.
  for (Case c : {Case{2.5, "2.5"}, Case{0.1, "0.1"}, Case{100, "100"}, Case{-0.0, "-0"},
                 Case{1e14, "100000000000000"}, Case{1e15, "1E+15"}, Case{1.5e300, "1.5E+300"},
                 Case{0.0001, "0.0001"}, Case{0.00001, "1E-05"}, Case{123.456, "123.456"},
                 Case{std::numeric_limits<double>::infinity(), "Infinity"},
                 Case{-std::numeric_limits<double>::infinity(), "-Infinity"},
                 Case{std::numeric_limits<double>::quiet_NaN(), "NaN"}}) {
    EXPECT_EQ(ValueText(c.value), c.text);
  }
  struct FloatCase { float value; const char* text; };
  // Floats need their own formatting: widened to double first, 0.1f would give
  // 0.10000000149011612.
  for (FloatCase c : {FloatCase{2.5f, "2.5"}, FloatCase{0.1f, "0.1"}, FloatCase{1000000.f, "1000000"},
                      FloatCase{10000000.f, "1E+07"}, FloatCase{3.4028235e38f, "3.4028235E+38"},
                      FloatCase{1.0f / 3.0f, "0.33333334"}}) {
    EXPECT_EQ(ValueText(c.value), c.text);
  }
}

}  // namespace
}  // namespace HotDll::Core
