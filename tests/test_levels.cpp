// Change questions and the level manager: money texts, the worked example step by step,
// properties of every generated question, loose uniformity checks, the edge cases of the
// shop, and a level's life as the engine drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "levels.hpp"

namespace kelmiro {
namespace {

// The share checks lean on this count. For an expected share of 0.25, the standard deviation over
// 200,000 draws is about 0.001, a tenth of the 0.01 allowed below. A much smaller count would let
// those checks, and the ones that demand that the range ends are reached, fail by chance.
constexpr int QUESTIONS_PER_COUNT = 200000;

// Reads a money text back strictly: groups of three digits after the first, then 원.
std::optional<int> parse_money(const std::string& text) {
    const std::string suffix = "원";
    // Sizes here count bytes, not characters, so the suffix is measured through its own string.
    // Using <= also refuses a bare suffix with no digits, and it keeps the subtraction in compare
    // from wrapping around.
    if (text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string number = text.substr(0, text.size() - suffix.size());
    const auto first_comma = number.find(',');
    // The first group runs up to the first comma, or over the whole number when there is none.
    // Every later comma position is counted from here.
    const std::size_t lead = first_comma == std::string::npos ? number.size() : first_comma;
    // This refuses ",100원" (lead 0), "1000원" (lead 4) and "01원" (leading zero). A single "0"
    // passes and reads as 0.
    if (lead == 0 || lead > 3 || (lead > 1 && number[0] == '0')) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < number.size(); ++i) {
        // After the first group the pattern repeats every four characters: a comma, then three
        // digits. For "1,234,567" lead is 1, so commas are due at indexes 1 and 5. Without a
        // comma, i never reaches lead and none is due.
        const bool comma_here = i >= lead && (i - lead) % 4 == 0;
        // One comparison catches both errors, a comma in the wrong place and a digit where a comma
        // is due. "1,0000원" fails here because index 5 should hold a comma.
        if (comma_here != (number[i] == ',')) return std::nullopt;
        if (comma_here) continue;
        if (number[i] < '0' || number[i] > '9') return std::nullopt;
        value = value * 10 + (number[i] - '0');
    }
    // The loop can't see a last group that is cut short, so the length after the first group must
    // be a multiple of four. "1,00" leaves three characters after lead and is refused here.
    if (lead != number.size() && (number.size() - lead) % 4 != 0) return std::nullopt;
    return value;
}

TEST(Money, GroupsDigitsByThreeAndAppendsWon) {
    const struct {
        long long value;
        const char* text;
    } cases[] = {{1, "1원"},          {100, "100원"},         {999, "999원"},
                 {1000, "1,000원"},   {5200, "5,200원"},      {10000, "10,000원"},
                 {12000, "12,000원"}, {100000, "100,000원"},  {1234567, "1,234,567원"},
                 {1000000000000LL, "1,000,000,000,000원"}};
    for (const auto& c : cases) {
        EXPECT_EQ(money(c.value), c.text);
        // The reader accumulates in an int, so the last case, a million million, is checked in the
        // writing direction only.
        if (c.value < 1'000'000'000) {
            EXPECT_EQ(parse_money(c.text), c.value) << "the test's own reader must agree";
        }
    }
}

TEST(MoneyReader, RejectsMalformedTexts) {
    // Several rules are hit here: "100" and "10,000" lack the suffix, and "1.000원" has no comma,
    // so its first group counts as five characters long.
    for (const char* bad : {"1000원", "1,00원", ",100원", "100", "원", "01원", "1,0000원", "1.000원", "10,000"})
        EXPECT_EQ(parse_money(bad), std::nullopt) << bad;
}

// The worked example of level 9, fed through the steps with the draws written out.
TEST(WorkedExample, LevelNineStepByStep) {
    const int total = 2000 + 1500;  // 두부, then 콩나물
    // The total of 3,500 rounds up to 4,000. The next two entries add 1,000 each, and the last is
    // the next multiple of 10,000.
    EXPECT_EQ(_paid_choices(total), (std::array<int, 4>{4000, 5000, 6000, 10000}));
    const int paid = 5000;
    const int change = paid - total;
    // The candidates are the change plus 1000, -1000, 100, -100, 500, -500 and 2000, in that
    // order. With a change of 1,500 this gives 2500, 500, 1600 and so on.
    EXPECT_EQ(_change_candidates(change), (std::array<int, 7>{2500, 500, 1600, 1400, 2000, 1000, 3500}));

    const std::array<int, 7> shuffled{1400, 3500, 500, 2000, 1000, 2500, 1600};
    // The answer comes first, followed by the first three acceptable candidates in shuffled order:
    // 1400, 3500 and 500. The walk ends there, so 2000 and the rest are not offered.
    EXPECT_EQ(_pick_options(change, shuffled), (std::vector<std::string>{"1,500원", "1,400원", "3,500원", "500원"}));

    // The options are handed over in a different order from the one _pick_options returned. The
    // constructor finds the answer in the list as given, hence index 1 and not 0.
    const Trial trial({{"두부", 2000}, {"콩나물", 1500}}, total, paid, change, {"500원", "1,500원", "3,500원", "1,400원"});
    EXPECT_EQ(trial.answer, "1,500원");
    EXPECT_EQ(trial.correct_index, 1);
    EXPECT_EQ(trial.prompt, "두부 2,000원  콩나물 1,500원\n모두 3,500원 입니다. 5,000원을 냈다면 거스름돈은?");
    EXPECT_EQ(trial.image, "");
    EXPECT_EQ(trial.study_text, "");
    EXPECT_TRUE(trial.option_images.empty());
}

// The four entries are not always distinct, and duplicates are kept. For 8,900 the second entry,
// 9,000 + 1,000, equals the next ten thousand, so 10,000 is listed twice and its chance of being
// drawn doubles.
TEST(PaidChoices, NextThousandTwoMoreAndNextTenThousand) {
    const struct {
        int total;
        std::array<int, 4> choices;
    } cases[] = {
        {1200, {2000, 3000, 4000, 10000}},
        {3000, {4000, 5000, 6000, 10000}},  // an exact thousand still goes up
        {8900, {9000, 10000, 11000, 10000}},
        {9000, {10000, 11000, 12000, 10000}},  // the next ten thousand equals the base
        {9900, {10000, 11000, 12000, 10000}},
        {10000, {11000, 12000, 13000, 20000}},
        {15800, {16000, 17000, 18000, 20000}},
    };
    for (const auto& c : cases) EXPECT_EQ(_paid_choices(c.total), c.choices) << c.total;
}

TEST(PickOptions, WalksTheShuffledCandidatesUntilFour) {
    const struct {
        const char* name;
        int change;
        std::array<int, 7> shuffled;
        std::vector<std::string> options;
    } cases[] = {
        // A change of 100: the three amounts of 0 or less are passed over wherever they stand.
        {"change_100_refused_first", 100, {-900, 0, -400, 1100, 200, 600, 2100}, {"100원", "1,100원", "200원", "600원"}},
        {"change_100_refused_between", 100, {2100, -900, 600, 0, -400, 200, 1100}, {"100원", "2,100원", "600원", "200원"}},
        {"change_100_refused_last", 100, {200, 2100, 1100, 600, -900, 0, -400}, {"100원", "200원", "2,100원", "1,100원"}},
        // Change 600: only 600 - 1,000 is refused; the walk stops before the last candidates.
        {"change_600", 600, {-400, 100, 1600, 1100, 700, 2600, 500}, {"600원", "100원", "1,600원", "1,100원"}},
        {"change_10000", 10000, {12000, 9000, 11000, 10100, 9900, 10500, 9500}, {"10,000원", "12,000원", "9,000원", "11,000원"}},
    };
    // The expected lists are ordered, so the comparison checks the walk itself and not just which
    // amounts were chosen. For a change of 100 four candidates stay positive, which is still one
    // more than the three needed.
    for (const auto& c : cases) EXPECT_EQ(_pick_options(c.change, c.shuffled), c.options) << c.name;
}

TEST(TrialConstruction, OneItemPromptAndAnswerPosition) {
    const Trial trial({{"김", 3000}}, 3000, 10000, 7000, {"7,000원", "6,900원", "8,000원", "9,000원"});
    EXPECT_EQ(trial.prompt, "김 3,000원\n모두 3,000원 입니다. 10,000원을 냈다면 거스름돈은?");
    EXPECT_EQ(trial.correct_index, 0);
    // Two of the items cost the same and the answer is last, so this covers both the longest
    // prompt form and the other end of the index range.
    const Trial three({{"두루마리 휴지", 4500}, {"배추 한 포기", 3500}, {"라면 다섯 개", 3500}}, 11500, 12000, 500,
                      {"1,000원", "600원", "2,500원", "500원"});
    EXPECT_EQ(three.prompt,
              "두루마리 휴지 4,500원  배추 한 포기 3,500원  라면 다섯 개 3,500원\n"
              "모두 11,500원 입니다. 12,000원을 냈다면 거스름돈은?");
    EXPECT_EQ(three.correct_index, 3);
}

// Everything wrong with one generated question, or the empty text.
std::string problems_of(const Trial& t, int item_count) {
    // Keyed by item count; at() throws for a count other than 1, 2 or 3. The largest change for
    // one item comes from the cheapest total: 10,000 - 1,200 = 8,800. With more items a total of
    // exactly 10,000 can be paid with 20,000, which gives 10,000.
    static const std::map<int, std::pair<int, int>> TOTAL_RANGE{{1, {1200, 6000}}, {2, {2700, 11000}}, {3, {4500, 15800}}};
    static const std::map<int, std::pair<int, int>> CHANGE_RANGE{{1, {200, 8800}}, {2, {100, 10000}}, {3, {100, 10000}}};
    static const std::set<int> OFFSETS{1000, -1000, 100, -100, 500, -500, 2000};

    // The checks run from the items outwards and return at the first failure, so later ones may
    // rely on earlier ones. The result is text so that a failed comparison with "" prints the
    // reason.
    if (static_cast<int>(t.items.size()) != item_count) return "wrong item count";
    std::set<std::string> texts;
    int sum = 0;
    for (const auto& [text, price] : t.items) {
        const auto row = std::find_if(SHOP_ITEMS.begin(), SHOP_ITEMS.end(), [&](const ShopItem& s) { return s.text == text; });
        if (row == SHOP_ITEMS.end()) return "unknown item " + text;
        if (row->price != price) return "wrong price for " + text;
        texts.insert(text);
        sum += price;
    }
    // Repetition is judged by text and not by price, since two different items may cost the same.
    if (texts.size() != t.items.size()) return "an item repeats";
    if (t.total != sum) return "total is not the sum";
    const auto [tmin, tmax] = TOTAL_RANGE.at(item_count);
    if (t.total < tmin || t.total > tmax) return "total out of range";

    // Both amounts are worked out here with separate arithmetic and not through _paid_choices, so
    // an error there can't hide itself. Subtracting the remainder before adding means an exact
    // multiple moves up: 3,000 gives 4,000, and 10,000 gives 20,000.
    const int base = t.total - t.total % 1000 + 1000;
    const int ten = t.total - t.total % 10000 + 10000;
    if (t.paid != base && t.paid != base + 1000 && t.paid != base + 2000 && t.paid != ten) return "paid not allowed";
    if (t.change != t.paid - t.total) return "change is not paid - total";
    const auto [cmin, cmax] = CHANGE_RANGE.at(item_count);
    if (t.change < cmin || t.change > cmax || t.change % 100 != 0) return "change out of range";
    // An unreadable answer yields an empty optional, which compares unequal to any int, so
    // malformed text is reported here too.
    if (parse_money(t.answer) != t.change) return "answer text is not the change";

    if (t.options.size() != 4) return "not four options";
    if (std::set<std::string>(t.options.begin(), t.options.end()).size() != 4) return "options repeat";
    if (std::count(t.options.begin(), t.options.end(), t.answer) != 1) return "answer not exactly once";
    // The index is bounds-checked before it is used, and the size check above guarantees four
    // entries.
    if (t.correct_index < 0 || t.correct_index > 3 || t.options[static_cast<std::size_t>(t.correct_index)] != t.answer)
        return "correct_index does not point at the answer";
    for (const std::string& option : t.options) {
        const std::optional<int> value = parse_money(option);
        if (!value) return "malformed option " + option;
        // The upper bound is the largest change plus the largest offset, 10,000 + 2,000. The lower
        // bound holds because candidates of 0 or less are refused and amounts move in steps of
        // 100.
        if (*value < 100 || *value > 12000 || *value % 100 != 0) return "option out of range " + option;
        if (*value != t.change && !OFFSETS.count(*value - t.change)) return "wrong amount at no allowed offset " + option;
    }

    std::string line1;
    // Two spaces separate the items and a single one stands between name and price. The empty test
    // keeps the separator off the first item.
    for (const auto& [text, price] : t.items) line1 += (line1.empty() ? "" : "  ") + text + " " + money(price);
    const std::string line2 = "모두 " + money(t.total) + " 입니다. " + money(t.paid) + "을 냈다면 거스름돈은?";
    if (t.prompt != line1 + "\n" + line2) return "prompt is \"" + t.prompt + "\"";
    if (!t.image.empty() || !t.study_text.empty() || !t.option_images.empty()) return "picture or study text set";
    return "";
}

// Holds a share near its expected value; the bounds are loose on purpose.
void expect_share(long long count, long long of, double expected, double tolerance, const std::string& what) {
    // Guards the division below. A fatal assertion leaves only this helper, so the calling test
    // goes on to its remaining checks.
    ASSERT_GT(of, 0) << what;
    const double share = static_cast<double>(count) / static_cast<double>(of);
    EXPECT_NEAR(share, expected, tolerance) << what << ": " << count << " of " << of;
}

class GeneratedQuestions : public ::testing::TestWithParam<int> {};

TEST_P(GeneratedQuestions, HoldEveryPropertyAndLookUniform) {
    const int k = GetParam();
    // Each item count gets its own fixed seed, unlike the system-seeded managers tested at the
    // end.
    LevelManager manager(LevelManager::Generator{20250301u + static_cast<unsigned>(k)});

    std::array<long long, 4> paid_position{}, answer_position{};
    long long distinct_paid_lists = 0;
    long long nine_thousands = 0, nine_thousands_paid_ten = 0;
    long long all_candidates_acceptable = 0;
    std::map<int, long long> offset_offered;
    std::map<std::pair<int, int>, long long> item_at_position;  // (position, shop row)
    std::map<std::vector<int>, long long> ordered_draws;
    // The minimums start above any amount that can occur and the maximums at 0, so the first
    // question replaces them all.
    int min_total = 1 << 30, max_total = 0, min_change = 1 << 30, max_change = 0, min_option = 1 << 30, max_option = 0;

    for (int n = 0; n < QUESTIONS_PER_COUNT; ++n) {
        const Trial t = manager._make_trial({k});
        // This must stay ahead of the statistics. It guarantees that the options parse, so
        // dereferencing parse_money below is valid, and that the amount paid is one of the four
        // choices, so the search for it can't run off the end.
        ASSERT_EQ(problems_of(t, k), "") << "question " << n;

        std::vector<int> rows;
        for (std::size_t i = 0; i < t.items.size(); ++i) {
            const auto row = std::find_if(SHOP_ITEMS.begin(), SHOP_ITEMS.end(),
                                          [&](const ShopItem& s) { return s.text == t.items[i].first; });
            rows.push_back(static_cast<int>(row - SHOP_ITEMS.begin()));
            // The place in the list is counted together with the shop row, so a bias towards
            // certain items in the second or third place would show even if the overall counts
            // were even.
            ++item_at_position[{static_cast<int>(i), rows.back()}];
        }
        ++ordered_draws[rows];

        // Only where the four entries differ does the amount paid tell which entry was chosen.
        const std::array<int, 4> choices = _paid_choices(t.total);
        // Totals from 7,000 to 7,900 and from 8,000 to 8,900 also hold 10,000 twice, as third or
        // second entry. They match neither branch and are left out of both counts.
        if (std::set<int>(choices.begin(), choices.end()).size() == 4) {
            ++distinct_paid_lists;
            ++paid_position[static_cast<std::size_t>(std::find(choices.begin(), choices.end(), t.paid) - choices.begin())];
        } else if (choices[3] == choices[0]) {
            ++nine_thousands;
            // The comparison adds 0 or 1. In this branch 10,000 fills two of the four entries, so
            // about half of these questions should be paid with it.
            nine_thousands_paid_ten += t.paid == 10000;
        }
        ++answer_position[static_cast<std::size_t>(t.correct_index)];
        // The lowest candidate is the change minus 1,000, which is positive only above 1,000. At
        // smaller changes some candidates are refused and the others are offered more often, which
        // would spoil the expected share.
        if (t.change > 1000) {
            ++all_candidates_acceptable;
            for (const std::string& option : t.options)
                if (option != t.answer) ++offset_offered[*parse_money(option) - t.change];
        }
        min_total = std::min(min_total, t.total);
        max_total = std::max(max_total, t.total);
        min_change = std::min(min_change, t.change);
        max_change = std::max(max_change, t.change);
        for (const std::string& option : t.options) {
            min_option = std::min(min_option, *parse_money(option));
            max_option = std::max(max_option, *parse_money(option));
        }
    }

    // The ranges are reached, not merely respected.
    const std::map<int, std::array<int, 4>> REACHED{
        {1, {1200, 6000, 200, 8800}}, {2, {2700, 11000, 100, 10000}}, {3, {4500, 15800, 100, 10000}}};
    // Exact equality is meant: the generator has to reach both ends of each range, and a draw that
    // misses a rare combination fails here.
    EXPECT_EQ((std::array<int, 4>{min_total, max_total, min_change, max_change}), REACHED.at(k));
    EXPECT_EQ(min_option, 100);
    // One item gives at most 8,800 in change, so 10,800 is its largest option. The other counts
    // reach 10,000 + 2,000.
    EXPECT_EQ(max_option, k == 1 ? 8800 + 2000 : 12000);

    for (int i = 0; i < 4; ++i) {
        expect_share(paid_position[static_cast<std::size_t>(i)], distinct_paid_lists, 0.25, 0.01,
                     "paid entry " + std::to_string(i));
        expect_share(answer_position[static_cast<std::size_t>(i)], QUESTIONS_PER_COUNT, 0.25, 0.01,
                     "answer at position " + std::to_string(i));
    }
    // A single item costs at most 6,000, so no total in the 9,000s exists for it and expect_share
    // would fail on a count of zero.
    if (k > 1) expect_share(nine_thousands_paid_ten, nine_thousands, 0.5, 0.02, "10,000 paid on 9,000-9,900");
    // With all seven candidates acceptable, three of them are a uniform choice: 3/7 each.
    ASSERT_EQ(offset_offered.size(), 7u);
    for (const auto& [offset, count] : offset_offered)
        expect_share(count, all_candidates_acceptable, 3.0 / 7.0, 0.015, "offset " + std::to_string(offset));

    // Every item at every place of the list equally often, and every ordered draw.
    for (int position = 0; position < k; ++position)
        for (int row = 0; row < 16; ++row)
            expect_share(item_at_position[{position, row}], QUESTIONS_PER_COUNT, 1.0 / 16, 0.006,
                         "row " + std::to_string(row) + " at " + std::to_string(position));
    if (k == 2) {
        // Two different rows out of 16 in order make 16 * 15 = 240 draws, and each has to occur.
        ASSERT_EQ(ordered_draws.size(), 240u);
        const auto [least, most] = std::minmax_element(ordered_draws.begin(), ordered_draws.end(),
                                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        // About 833 occurrences are expected per draw, with a standard deviation near 29. The
        // bounds of roughly 625 and 1,042 are thus about seven deviations away.
        const double expected = QUESTIONS_PER_COUNT / 240.0;
        EXPECT_GT(least->second, expected * 0.75);
        EXPECT_LT(most->second, expected * 1.25);
    }
}

INSTANTIATE_TEST_SUITE_P(ItemCounts, GeneratedQuestions, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "_items"; });

// The shop's edge cases, found among generated two-item questions.
TEST(ShopEdgeCases, AmongGeneratedQuestions) {
    LevelManager manager(LevelManager::Generator{7u});
    std::vector<Trial> two_items;
    two_items.reserve(QUESTIONS_PER_COUNT);
    // There are 120 unordered pairs of items, so each pair turns up about 1,667 times, enough for
    // every amount paid to appear. The one-item list below gives each item about 1,250 questions.
    for (int n = 0; n < QUESTIONS_PER_COUNT; ++n) two_items.push_back(manager._make_trial({2}));
    std::vector<Trial> one_item;
    for (int n = 0; n < 20000; ++n) one_item.push_back(manager._make_trial({1}));

    // Compares names as sets, so the order in which the items were drawn doesn't matter. The
    // result points into the vector passed in, which must outlive it and must not grow or change
    // meanwhile.
    const auto with_items = [](const std::vector<Trial>& trials, std::set<std::string> names) {
        std::vector<const Trial*> found;
        for (const Trial& t : trials) {
            std::set<std::string> have;
            for (const auto& item : t.items) have.insert(item.first);
            if (have == names) found.push_back(&t);
        }
        return found;
    };
    const auto paid_set = [](const std::vector<const Trial*>& trials) {
        std::set<int> s;
        for (const Trial* t : trials) s.insert(t->paid);
        return s;
    };

    // 김 alone: an exact thousand still pays the next one.
    const auto laver = with_items(one_item, {"김"});
    ASSERT_FALSE(laver.empty());
    std::set<int> changes;
    for (const Trial* t : laver) changes.insert(t->change);
    EXPECT_EQ(paid_set(laver), (std::set<int>{4000, 5000, 6000, 10000}));
    EXPECT_EQ(changes, (std::set<int>{1000, 2000, 3000, 7000}));

    // 콩나물 and 감자 paid with 4,000: a change of 100 and exactly four acceptable wrong amounts.
    std::set<std::set<std::string>> wrong_sets;
    for (const Trial* t : with_items(two_items, {"콩나물", "감자"})) {
        EXPECT_EQ(t->total, 3900);
        // A change of 100 arises only from this payment; the other amounts give larger changes
        // with more acceptable candidates.
        if (t->paid != 4000) continue;
        EXPECT_EQ(t->answer, "100원");
        std::set<std::string> wrong(t->options.begin(), t->options.end());
        wrong.erase("100원");
        for (const std::string& w : wrong) EXPECT_TRUE(w == "200원" || w == "600원" || w == "1,100원" || w == "2,100원") << w;
        wrong_sets.insert(wrong);
    }
    // Leaving out one of four amounts gives four possible sets of three, and all of them must have
    // been seen.
    EXPECT_EQ(wrong_sets.size(), 4u) << "each three of the four acceptable amounts is offered";

    // 달걀 한 판 and 사과 세 개: a total of 10,000 and the largest change.
    const auto ten_thousand = with_items(two_items, {"달걀 한 판", "사과 세 개"});
    EXPECT_EQ(paid_set(ten_thousand), (std::set<int>{11000, 12000, 13000, 20000}));
    int largest_change_questions = 0;
    // Only a payment of 20,000 gives this change. Its options lie between 10,000 - 1,000 and
    // 10,000 + 2,000.
    for (const Trial* t : ten_thousand) {
        if (t->change != 10000) continue;
        ++largest_change_questions;
        for (const std::string& option : t->options) {
            EXPECT_GE(*parse_money(option), 9000) << option;
            EXPECT_LE(*parse_money(option), 12000) << option;
        }
    }
    // Without this count the loop could pass without having checked a single option.
    EXPECT_GT(largest_change_questions, 0);

    // 달걀 한 판 and 바나나, 9,200: the base and the next ten thousand coincide, so 10,000 is paid half the time.
    const auto nine_two = with_items(two_items, {"달걀 한 판", "바나나"});
    EXPECT_EQ(paid_set(nine_two), (std::set<int>{10000, 11000, 12000}));
    const auto paid_ten = std::count_if(nine_two.begin(), nine_two.end(), [](const Trial* t) { return t->paid == 10000; });
    // About 1,667 questions stand behind this share, so its standard deviation is near 0.012 and
    // the tolerance is wider than for the full runs.
    expect_share(paid_ten, static_cast<long long>(nine_two.size()), 0.5, 0.06, "10,000 paid on 9,200");

    // Two items of the same price in one question.
    const auto same_price = with_items(two_items, {"배추 한 포기", "라면 다섯 개"});
    ASSERT_FALSE(same_price.empty());
    for (const Trial* t : same_price) EXPECT_EQ(t->total, 7000);
}

TEST(LevelManagerLife, BeforeTheFirstLevel) {
    LevelManager manager;
    // Level and question are shown counted from 1 although both indexes start at 0. The last two
    // fields are the number of questions and the score.
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{1, 1, 0, 0}));
    EXPECT_TRUE(manager.trials.empty());
    EXPECT_EQ(manager.current_trial, nullptr);
    EXPECT_EQ(manager.get_total_levels(), 20);
    EXPECT_FALSE(manager.check_answer(0)) << "no question, no right answer";
    EXPECT_EQ(manager.score, 0);
}

TEST(LevelManagerLife, ALevelAsTheEngineDrivesIt) {
    LevelManager manager(LevelManager::Generator{42u});
    manager.start_level(8);
    ASSERT_EQ(manager.trials.size(), 5u);
    for (const Trial& t : manager.trials) EXPECT_EQ(problems_of(t, 2), "");
    EXPECT_EQ(&manager.get_current_trial(), &manager.trials[0]);
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{9, 1, 5, 0}));

    // Question 1 right, 2 wrong, 3 answered outside the buttons; 4 right twice, as every call counts.
    const auto right = [&] { return manager.get_current_trial().correct_index; };
    EXPECT_TRUE(manager.check_answer(right()));
    ASSERT_TRUE(manager.next_trial());
    // Adding one modulo 4 gives a button that exists but is wrong; the two calls after the next
    // step use indexes that don't exist.
    EXPECT_FALSE(manager.check_answer((right() + 1) % 4));
    ASSERT_TRUE(manager.next_trial());
    EXPECT_FALSE(manager.check_answer(-1));
    EXPECT_FALSE(manager.check_answer(4));
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{9, 3, 5, 1}));
    ASSERT_TRUE(manager.next_trial());
    EXPECT_TRUE(manager.check_answer(right()));
    EXPECT_TRUE(manager.check_answer(right()));
    ASSERT_TRUE(manager.next_trial());
    EXPECT_EQ(&manager.get_current_trial(), &manager.trials[4]);
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{9, 5, 5, 3}));

    EXPECT_FALSE(manager.next_trial());
    // The refused step still moves the index one past the last question, so the display reads 6 of
    // 5. The second refusal below leaves it there.
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{9, 6, 5, 3}));
    EXPECT_EQ(&manager.get_current_trial(), &manager.trials[4]) << "the last question stays current";
    EXPECT_FALSE(manager.next_trial());
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{9, 6, 5, 3})) << "the index stays one past the last";

    // next_level moves the index only; the caller starts the level.
    const std::string first_prompt = manager.trials[0].prompt;
    manager.next_level();
    EXPECT_EQ(manager.current_level, 9);
    // Only the level number has changed. Question number, count and score still belong to the
    // finished level until start_level resets them.
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{10, 6, 5, 3}));
    EXPECT_EQ(manager.trials[0].prompt, first_prompt);
    manager.start_level(manager.current_level);
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{10, 1, 5, 0}));
}

TEST(LevelManagerLife, StartingALevelAgainMakesNewQuestionsAndResetsTheScore) {
    LevelManager manager(LevelManager::Generator{3u});
    manager.start_level(19);
    std::vector<std::string> before;
    for (const Trial& t : manager.trials) before.push_back(t.prompt + t.options[0] + t.options[1]);
    EXPECT_TRUE(manager.check_answer(manager.get_current_trial().correct_index));
    // Moving off the first question gives the later check on the question number something to
    // reset.
    manager.next_trial();

    manager.start_level(19);
    std::vector<std::string> after;
    for (const Trial& t : manager.trials) after.push_back(t.prompt + t.options[0] + t.options[1]);
    EXPECT_NE(before, after);
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{20, 1, 5, 0}));
    EXPECT_EQ(&manager.get_current_trial(), &manager.trials[0]);
}

TEST(LevelManagerLife, ItemsPerQuestionFollowTheLevel) {
    LevelManager manager(LevelManager::Generator{11u});
    for (int index = 0; index < TOTAL_LEVELS; ++index) {
        manager.start_level(index);
        // Indexes 0 to 6 use one item, 7 to 13 two, and 14 upwards three.
        const int expected = index <= 6 ? 1 : index <= 13 ? 2 : 3;
        for (const Trial& t : manager.trials) ASSERT_EQ(problems_of(t, expected), "") << "level index " << index;
    }
}

TEST(LevelManagerLife, LastLevelFromIndexNineteen) {
    const struct {
        int index;
        bool last;
    } cases[] = {{0, false}, {18, false}, {19, true}, {20, true}};
    for (const auto& c : cases) {
        LevelManager manager;
        // Sets the index directly, without starting a level, because is_last_level depends on the
        // index alone. Index 20 counts as last as well, so the test is a threshold and not an
        // equality.
        manager.current_level = c.index;
        EXPECT_EQ(manager.is_last_level(), c.last) << c.index;
    }
    LevelManager manager;
    manager.start_level(18);
    EXPECT_FALSE(manager.is_last_level());
    manager.next_level();
    EXPECT_TRUE(manager.is_last_level());
}

TEST(LevelManagerLife, SystemSeededManagersDiffer) {
    // Five three-item questions coinciding by chance is far below one in a trillion.
    LevelManager first, second;
    // Both managers start the same level, so a difference in the questions can come only from
    // their seeds.
    first.start_level(19);
    second.start_level(19);
    std::vector<std::string> a, b;
    for (const Trial& t : first.trials) a.push_back(t.prompt + t.options[0]);
    for (const Trial& t : second.trials) b.push_back(t.prompt + t.options[0]);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kelmiro
