// Cost per entry name of the per-folder lookups discovery makes: ecosystem and stack detection, the protected-name
// test and the extension owners. Usage: marker_detection [rounds]
#include "core/rules/Ecosystem.h"
#include "core/rules/SafetyPolicy.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quarnel;

namespace
{

// Names as a developer folder holds them: mostly source files, some markers, some long or dotted names.
std::vector<std::string> sampleNames()
{
    std::vector<std::string> names;
    const char *stems[] = {"index", "main", "util", "App", "README", "component.test", "lib", ".gitignore", "data"};
    const char *endings[] = {".ts", ".js", ".py", ".rs", ".cs", ".md", ".json", "", ".tf", ".h", ".cpp", ".d.ts"};
    // Nine stems times twelve endings give 108 names; the six markers and the long name below
    // bring the list to 115.
    for (const char *stem : stems) {
        for (const char *ending : endings)
            names.push_back(std::string(stem) + ending);
    }
    for (const char *marker : {"package.json", "Cargo.toml", "App.csproj", "CMakeLists.txt", "go.mod", "yarn.lock"})
        names.emplace_back(marker);
    names.emplace_back(std::string(200, 'x') + ".xcodeproj");
    return names;
}

// Calls `f` on the whole list `rounds` times inside one clock interval, so the cost of reading the
// clock is spread over all rounds. `f` must return a number that depends on its work, because the
// sum of these is what keeps the calls from being optimized away.
template <typename F>
double nanosecondsPerName(const std::vector<std::string> &names, int rounds, F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    size_t sink = 0;
    for (int round = 0; round < rounds; ++round)
        sink += f(names);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Reading `sink` makes the results count as used; without this the compiler could drop the
    // measured work.
    if (sink == 42)
        std::puts("");
    // With 115 names and 20000 rounds the divisor is 2.3 million, so 230 ms elapsed gives 100 ns
    // per name.
    return std::chrono::duration<double, std::nano>(elapsed).count() / (static_cast<double>(rounds) * names.size());
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::vector<std::string> names = sampleNames();

    // Walks the list in two separate calls, as the baseline for the combined call timed next.
    // Building and freeing the results is part of the time.
    const double detect = nanosecondsPerName(names, rounds, [](const std::vector<std::string> &list) {
        return detectEcosystems(list).size() + detectUnsupportedStacks(list).size();
    });
    const double both = nanosecondsPerName(names, rounds, [](const std::vector<std::string> &list) {
        const MarkerDetection found = detectMarkers(list);
        return found.ecosystems.size() + found.stacks.size();
    });
    // Called once per name, unlike the detections above, which take the whole list; each hit adds
    // 1 to the count.
    const double protectedName = nanosecondsPerName(names, rounds, [](const std::vector<std::string> &list) {
        size_t count = 0;
        for (const std::string &name : list)
            count += SafetyPolicy::isProtectedName(name);
        return count;
    });
    const double owners = nanosecondsPerName(names, rounds, [](const std::vector<std::string> &list) {
        size_t count = 0;
        for (const std::string &name : list)
            count += ecosystemOwners(name) != nullptr;
        return count;
    });
    std::printf("%zu names x %d rounds\n", names.size(), rounds);
    std::printf("ecosystem, then stacks       %7.1f ns/name\n", detect);
    std::printf("both in one pass             %7.1f ns/name\n", both);
    std::printf("protected-name test          %7.1f ns/name\n", protectedName);
    std::printf("extension owners             %7.1f ns/name\n", owners);
    return 0;
}
