#include "power_script.h"

#include <random>

namespace {

// Levels where the estimate changes course: empty, the 1 percent it counts
// down to, half, nearly full and full (where a refresh changes nothing).
constexpr int kEdgeLevels[] = {0, 1, 50, 99, 100};
constexpr int kStepsAtLeast = 8, kStepsAtMost = 14;
constexpr wchar_t kTypedLetters[] = L"abcdefghijklmnopqrstuvwxyz ";

class Dice {
public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}

    // Uniform in [low, high], the same on every platform (unlike the
    // standard distributions, whose algorithms are the library's own).
    int Between(int low, int high)
    {
        const auto span = static_cast<std::uint32_t>(high - low) + 1;
        return low + static_cast<int>(engine_() % span);
    }
    bool OneIn(int n) { return Between(1, n) == 1; }

private:
    std::mt19937 engine_;
};

int Level(Dice& dice)
{
    if (dice.OneIn(2))
        return kEdgeLevels[dice.Between(0, static_cast<int>(std::size(kEdgeLevels)) - 1)];
    return dice.Between(0, 100);
}

PowerSupply Supply(SupplyShape shape, Dice& dice)
{
    PowerSupply supply;
    switch (shape) {
    case SupplyShape::Mixed:
        supply.batteryLevel = Level(dice);
        supply.mainsOnline = dice.OneIn(2);
        break;
    case SupplyShape::NoBattery:
        if (!dice.OneIn(3))
            supply.mainsOnline = dice.OneIn(2);
        break;
    case SupplyShape::NoMains:
        supply.batteryLevel = Level(dice);
        break;
    }
    return supply;
}

ScriptStep Step(SupplyShape shape, Dice& dice)
{
    ScriptStep step{};
    switch (dice.Between(0, 9)) {
    case 0:
    case 1:
    case 2:
        step.kind = ScriptStep::Kind::Power;
        step.supply = Supply(shape, dice);
        break;
    case 3:
    case 4:
        step.kind = ScriptStep::Kind::Wait;
        // Mostly a few minutes, now and then an hour or two. Each minute is a
        // timer message and a refresh, some 40 ms under Wine, and a script
        // must end well within the program's own first minute.
        step.minutes = dice.OneIn(6) ? dice.Between(60, 150) : dice.Between(1, 30);
        break;
    case 5:
    case 6:
        step.kind = ScriptStep::Kind::PressLeft;
        break;
    case 7:
        step.kind = ScriptStep::Kind::PressRight;
        break;
    default:
        step.kind = ScriptStep::Kind::Type;
        for (int i = dice.Between(1, 8); i > 0; --i)
            step.text += kTypedLetters[dice.Between(0, static_cast<int>(std::size(kTypedLetters)) - 2)];
        // The device script's text begins after one space: it cannot start
        // with another.
        if (step.text.front() == L' ')
            step.text.front() = L'x';
        break;
    }
    return step;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

PowerReading ReadingOf(const PowerSupply& supply)
{
    return {supply.mainsOnline.value_or(true) ? 1 : 0, supply.batteryLevel.value_or(255)};
}

std::optional<SupplyShape> ParseSupplyShape(std::string_view name)
{
    if (name == "mixed")
        return SupplyShape::Mixed;
    if (name == "no-battery")
        return SupplyShape::NoBattery;
    if (name == "no-mains")
        return SupplyShape::NoMains;
    return std::nullopt;
}

PowerScript GeneratePowerScript(SupplyShape shape, std::uint32_t seed)
{
    Dice dice(seed);
    PowerScript script;
    script.start = Supply(shape, dice);
    for (int i = dice.Between(kStepsAtLeast, kStepsAtMost); i > 0; --i)
        script.steps.push_back(Step(shape, dice));
    return script;
}

std::string StepLine(const ScriptStep& step)
{
    switch (step.kind) {
    case ScriptStep::Kind::Power: {
        const PowerReading reading = ReadingOf(step.supply);
        return "power " + std::to_string(reading.lineStatus) + " " + std::to_string(reading.level);
    }
    case ScriptStep::Kind::Wait:
        return "wait " + std::to_string(step.minutes);
    case ScriptStep::Kind::PressLeft:
        return "press left";
    case ScriptStep::Kind::PressRight:
        return "press right";
    case ScriptStep::Kind::Type:
        return "type " + Narrow(step.text);
    }
    return {};
}

std::string DeviceScriptText(const PowerScript& script)
{
    ScriptStep start{};
    start.kind = ScriptStep::Kind::Power;
    start.supply = script.start;
    std::string text = StepLine(start) + "\nshow\n";
    for (const ScriptStep& step : script.steps)
        text += StepLine(step) + "\nshow\n";
    return text;
}
