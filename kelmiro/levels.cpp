// Change questions for the shop scene and the level manager's bookkeeping.
// Depends on the settings and the money unit the reader finds prices by; randomness comes
// from the manager's own generator.
#include "levels.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>

#include "text/korean_numbers.hpp"

namespace kelmiro {

std::string money(long long value) {
    char digits[24];
    // The magnitude as unsigned, so that even the most negative value has one.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
    const auto count = static_cast<std::size_t>(end - digits);

    std::string text;
    text.reserve(1 + count + count / 3 + 3);
    if (value < 0) text += '-';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    text += WON;
    return text;
}

std::optional<long long> money_amount(std::string_view text) {
    long long value = 0;
    bool any = false;
    for (const char c : text) {
        if (c < '0' || c > '9') continue;
        // Beyond 18 digits the text cannot be one that money() wrote for a long long here.
        if (value > 99'999'999'999'999'999) return std::nullopt;
        value = value * 10 + (c - '0');
        any = true;
    }
    if (!text.empty() && text.front() == '-') value = -value;
    // Only the exact spelling counts: the digits' groups, the sign and the unit.
    if (!any || money(value) != text) return std::nullopt;
    return value;
}

Trial::Trial(std::vector<std::pair<std::string, int>> items_, int total_, int paid_, int change_,
             std::vector<std::string> options_)
    : items(std::move(items_)), total(total_), paid(paid_), change(change_), answer(money(change_)),
      options(std::move(options_)) {
    const auto it = std::find(options.begin(), options.end(), answer);
    assert(it != options.end() && "a question's options must hold its answer");
    // A missing answer matches no button rather than a wrong one.
    correct_index = it == options.end() ? -1 : static_cast<int>(it - options.begin());

    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) prompt += "  ";
        prompt += items[i].first;
        prompt += ' ';
        prompt += money(items[i].second);
    }
    prompt += "\n모두 ";
    prompt += money(total);
    prompt += " 입니다. ";
    prompt += money(paid);
    prompt += "을 냈다면 거스름돈은?";
}

std::array<int, 4> _paid_choices(int total) {
    const int base = (total / 1000 + 1) * 1000;
    const int next_ten_thousand = (total / 10000 + 1) * 10000;
    return {base, base + 1000, base + 2000, next_ten_thousand};
}

std::array<int, 7> _change_candidates(int change) {
    return {change + 1000, change - 1000, change + 100, change - 100, change + 500, change - 500, change + 2000};
}

std::vector<std::string> _pick_options(int change, const std::array<int, 7>& candidates) {
    std::vector<std::string> options;
    options.reserve(OPTION_COUNT);
    options.push_back(money(change));
    for (const int candidate : candidates) {
        if (static_cast<int>(options.size()) >= OPTION_COUNT) break;
        if (candidate <= 0) continue;
        std::string text = money(candidate);
        if (std::find(options.begin(), options.end(), text) == options.end()) options.push_back(std::move(text));
    }
    return options;
}

LevelManager::LevelManager() : LevelManager(Generator{std::random_device{}()}) {}

LevelManager::LevelManager(Generator generator) : rng_(std::move(generator)) {}

Trial LevelManager::_make_trial(const LevelConfig& config) {
    const int k = config.item_count;
    assert(k >= 1 && k <= 3 && "a question lists one to three items");

    // The sample: a partial Fisher-Yates pass, so every selection in every order is equally likely.
    std::array<int, SHOP_ITEMS.size()> order;
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::vector<std::pair<std::string, int>> items;
    items.reserve(static_cast<std::size_t>(k));
    int total = 0;
    for (int i = 0; i < k; ++i) {
        std::uniform_int_distribution<int> pick(i, static_cast<int>(order.size()) - 1);
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(pick(rng_))]);
        const ShopItem& item = SHOP_ITEMS[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        items.emplace_back(std::string(item.text), item.price);
        total += item.price;
    }

    // The choice: when the last entry equals the first (totals 9,000 to 9,900), the
    // duplicate is deliberate and doubles that amount's chance.
    const std::array<int, 4> paid_choices = _paid_choices(total);
    const int paid = paid_choices[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 3)(rng_))];
    const int change = paid - total;

    // Two shuffles: which wrong amounts are offered, then where each option stands.
    std::array<int, 7> candidates = _change_candidates(change);
    std::shuffle(candidates.begin(), candidates.end(), rng_);
    std::vector<std::string> options = _pick_options(change, candidates);
    std::shuffle(options.begin(), options.end(), rng_);

    return Trial(std::move(items), total, paid, change, std::move(options));
}

void LevelManager::start_level(int level_index) {
    current_level = level_index;
    current_trial_index = 0;
    score = 0;
    const LevelConfig config = get_level_config(level_index);
    trials.clear();
    trials.reserve(TRIALS_PER_LEVEL);
    for (int i = 0; i < TRIALS_PER_LEVEL; ++i) trials.push_back(_make_trial(config));
    current_trial = &trials.front();
}

const Trial& LevelManager::get_current_trial() const {
    assert(current_trial && "no question is asked before the first level starts");
    static const Trial none;
    return current_trial ? *current_trial : none;
}

bool LevelManager::check_answer(int option_index) {
    if (!current_trial || option_index < 0 || option_index != current_trial->correct_index) return false;
    ++score;
    return true;
}

bool LevelManager::next_trial() {
    const int count = static_cast<int>(trials.size());
    // Past the end the index stays one past the last question and the last stays current.
    if (current_trial_index < count) ++current_trial_index;
    if (current_trial_index >= count) return false;
    current_trial = &trials[static_cast<std::size_t>(current_trial_index)];
    return true;
}

bool LevelManager::is_last_level() const { return current_level >= TOTAL_LEVELS - 1; }

void LevelManager::next_level() { ++current_level; }

LevelInfo LevelManager::get_level_info() const {
    return {current_level + 1, current_trial_index + 1, static_cast<int>(trials.size()), score};
}

}  // namespace kelmiro
