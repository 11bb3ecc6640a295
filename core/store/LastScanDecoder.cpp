/*
 * Decodes the saved scan from JSON text that arrives in pieces, using simdjson's on-demand parser
 * and building no tree. members takes runs of top-level members; projectsBegin opens a projects
 * array and projects adds its pieces; scan comes last and takes the result. expectProjects has to
 * come before the arrays it describes, as its counts are used when an array begins. One parser
 * serves all pieces, and the count of values runs on across them, so that its limit holds for the
 * file as a whole. A failed test throws Refused, which abandons the whole scan.
 */
#include "core/store/LastScanDecoder.h"

#include "core/base/Utf8.h"
#include "core/rules/RuleCatalog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <simdjson.h>
#include <utility>

namespace quarnel
{

namespace
{

namespace od = simdjson::ondemand;

// Declared noreturn so that functions with a result, such as int64, may end in a call to it.
[[noreturn]] void refuse()
{
    throw LastScanDecoder::Refused{};
}

// Turns simdjson's error codes into the one exception. T has to be default constructible, since
// get fills an existing value.
template <typename T>
T take(simdjson::simdjson_result<T> &&result)
{
    T value{};
    if (std::move(result).get(value) != simdjson::SUCCESS)
        refuse();
    return value;
}

// One number as the tree reader keeps it: positive integers unsigned, negative ones signed, and every other number
// (integers beyond 64 bits included) as a double.
struct Number {
    enum class Kind {
        signedInteger,
        unsignedInteger,
        floating,
    };
    Kind kind = Kind::floating;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    double floatingValue = 0;
};

class Decoder final : public LastScanDecoder
{
public:
    // limits is kept by reference and must outlive the decoder. textBytes bounds how much is
    // reserved for the lists, and pieceBytes sets the least capacity the parser is given.
    Decoder(const JsonRead::Limits &limits, std::size_t textBytes, std::size_t pieceBytes)
        : m_limits(limits)
        , m_textBytes(textBytes)
        , m_pieceBytes(pieceBytes)
    {
        count(); // the top object
    }

    void expectProjects(std::vector<std::size_t> listed) override { m_listed = std::move(listed); }

    bool isProjects(std::string_view quotedKey) override
    {
        // An object of that key alone, so that it is unescaped and checked as every other key is.
        std::string text = "{";
        // For the key "projects" the text becomes {"projects":0}. The size is taken before the
        // padding is added, so the parser sees the object alone but may read on into the spaces.
        text.append(quotedKey);
        text.append(":0}");
        const std::size_t size = text.size();
        text.append(simdjson::SIMDJSON_PADDING, ' ');
        od::document document = iterate(std::string_view(text.data(), size));
        bool isProjects = false;
        for (auto result : take(document.get_object())) {
            od::field field = take(std::move(result));
            isProjects = keyOf(field) == "projects";
        }
        return isProjects;
    }

    // A piece must be an object of its own. Its members are checked from level 2, as the top
    // object is level 1, and a repeated date replaces the earlier one.
    void members(std::string_view object) override
    {
        od::document document = iterate(object);
        eachMember(take(document.get_object()), [&](std::string_view key, od::value &value) {
            if (key == "date") {
                m_scan.date = Date::fromReferenceSeconds(number(value));
                m_hasDate = true;
            } else {
                validate(value, 2); // never "projects": that comes apart
            }
        });
        finish(document);
    }

    // Starts a projects array afresh: the array itself is counted and checked at level 2, and the
    // list and the sum go back to empty, so with a repeated key the last array wins. The count of
    // values is not reset.
    void projectsBegin() override
    {
        count();
        enter(2);
        m_scan.projects = {};
        m_sum = 0;
        // Made at its size: a list that grows holds its old and its new array at once, up to twice the projects. No
        // project takes fewer than 64 bytes, so a count beyond that is not believed.
        if (m_arrays < m_listed.size())
            m_scan.projects.reserve(std::min(m_listed[m_arrays], m_textBytes / 64));
        ++m_arrays;
        m_hasProjects = true;
    }

    // May be called several times for one array. Each piece is an array of its own and its
    // projects are appended, while the array as such was counted in projectsBegin.
    void projects(std::string_view array) override
    {
        od::document document = iterate(array);
        eachElement(take(document.get_array()), [&](od::value &project) {
            m_scan.projects.push_back(this->project(project));
        });
        finish(document);
    }

    SettingsStore::CachedScan scan() && override
    {
        if (!m_hasDate || !m_hasProjects)
            refuse();
        return std::move(m_scan);
    }

private:
    // One piece, parsed by the one parser, which grows to the largest piece.
    od::document iterate(std::string_view text)
    {
        if (m_parser.capacity() < text.size()) {
            const std::size_t capacity = std::max(text.size(), 2 * m_pieceBytes);
            // The parser only keeps a place per level (checked in debug builds); the limit is this decoder's to
            // enforce, before it enters a level. Each piece's own top value is entered whatever the limit.
            const auto depth = static_cast<std::size_t>(std::max(m_limits.maximumDepth, 1)) + 1;
            // The depth asked for is at least 2: the max keeps a negative limit from turning into
            // a huge unsigned number.
            if (m_parser.allocate(capacity, depth) != simdjson::SUCCESS)
                refuse();
        }
        // The third argument promises that the padding bytes after the text can be read, which the
        // caller has to provide. The document and the views taken from it last only until the next
        // call, as the parser is shared.
        return take(m_parser.iterate(text.data(), text.size(), text.size() + simdjson::SIMDJSON_PADDING));
    }

    // Anything after the piece's value is malformed text.
    static void finish(od::document &document)
    {
        // current_location gives an error once the text is used up, so success means that
        // something is left over.
        const char *rest = nullptr;
        if (document.current_location().get(rest) == simdjson::SUCCESS)
            refuse();
    }

    void count()
    {
        // Counts first, so exactly maximumValues values are let through and the next one is
        // refused.
        if (++m_values > m_limits.maximumValues)
            refuse();
    }

    // `depth` is the nesting of the container itself, the document's top value being at 1.
    void enter(int depth) const
    {
        if (depth > m_limits.maximumDepth)
            refuse();
    }

    od::object object(od::value &value, int depth)
    {
        enter(depth);
        return take(value.get_object());
    }

    od::array array(od::value &value, int depth)
    {
        enter(depth);
        return take(value.get_array());
    }

    // Each member of an object, counted, as its key and its value.
    template <typename Each>
    void eachMember(od::object members, Each &&each)
    {
        for (auto result : members) {
            od::field field = take(std::move(result));
            const std::string_view key = keyOf(field);
            od::value member = field.value();
            count();
            each(key, member);
        }
    }

    // Each element of an array, counted.
    template <typename Each>
    void eachElement(od::array elements, Each &&each)
    {
        for (auto result : elements) {
            od::value element = take(std::move(result));
            count();
            each(element);
        }
    }

    // Keys and texts without escapes are read where they stand in the file: decoding copies them into the parser's
    // own buffer, which, for every key and text of a large file, is about the file's size again at the peak. The
    // first phase of the parse has refused raw control characters and invalid UTF-8 in every text of the document.
    static std::string_view keyOf(od::field &field)
    {
        const char *start = field.key().raw();
        const char *end = start;
        while (*end != '"' && *end != '\\')
            ++end;
        const std::string_view key =
            *end == '"' ? std::string_view(start, static_cast<std::size_t>(end - start)) : take(field.unescaped_key());
        if (!isValidUTF8(key))
            refuse();
        return key;
    }

    // type goes by the first character only, so is_null has to confirm the whole word. A value
    // that is not null is left unread for the caller's next call.
    static bool isNull(od::value &value) { return take(value.type()) == od::json_type::null && take(value.is_null()); }

    static Number readNumber(od::value &value)
    {
        if (take(value.type()) != od::json_type::number)
            refuse();
        Number number;
        // simdjson calls 5 a signed integer, because it fits one. The minus sign therefore decides
        // here: 5 is kept as unsigned, -5 as signed.
        const od::number_type type = take(value.get_number_type());
        if (type == od::number_type::signed_integer) {
            const bool negative = value.raw_json_token().starts_with('-');
            if (negative && value.get_int64().get(number.signedValue) == simdjson::SUCCESS) {
                number.kind = Number::Kind::signedInteger;
                return number;
            }
            if (!negative && value.get_uint64().get(number.unsignedValue) == simdjson::SUCCESS) {
                number.kind = Number::Kind::unsignedInteger;
                return number;
            }
        } else if (type == od::number_type::unsigned_integer) {
            if (value.get_uint64().get(number.unsignedValue) == simdjson::SUCCESS) {
                number.kind = Number::Kind::unsignedInteger;
                return number;
            }
        }
        // Beyond 64 bits, or not an integer at all; beyond the double range refuses the file.
        number.kind = Number::Kind::floating;
        // An integer such as 18446744073709551616, one more than fits 64 bits, ends here as a
        // double, and int64 and uint64 then refuse it by its range.
        number.floatingValue = take(value.get_double());
        if (!std::isfinite(number.floatingValue))
            refuse();
        return number;
    }

    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    static double number(od::value &value)
    {
        const Number read = readNumber(value);
        switch (read.kind) {
        case Number::Kind::signedInteger:
            return static_cast<double>(read.signedValue);
        case Number::Kind::unsignedInteger:
            return static_cast<double>(read.unsignedValue);
        case Number::Kind::floating:
            break;
        }
        return read.floatingValue;
    }

    static std::int64_t int64(od::value &value)
    {
        const Number read = readNumber(value);
        switch (read.kind) {
        case Number::Kind::signedInteger:
            return read.signedValue;
        case Number::Kind::unsignedInteger:
            if (read.unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                refuse();
            return static_cast<std::int64_t>(read.unsignedValue);
        case Number::Kind::floating:
            break;
        }
        const double d = read.floatingValue;
        // A whole number in another spelling is accepted, 1e3 as 1000, while 1.5 is refused. The
        // upper bound is 2^63 and excluded, because the largest int64 has no exact double and a
        // cast from outside the range is undefined.
        if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        refuse();
    }

    static std::uint64_t uint64(od::value &value)
    {
        const Number read = readNumber(value);
        switch (read.kind) {
        case Number::Kind::signedInteger:
            // Of the signed numbers only -0 gets through, as readNumber marks it signed with the
            // value 0.
            if (read.signedValue < 0)
                refuse();
            return static_cast<std::uint64_t>(read.signedValue);
        case Number::Kind::unsignedInteger:
            return read.unsignedValue;
        case Number::Kind::floating:
            break;
        }
        const double d = read.floatingValue;
        if (d == std::trunc(d) && d >= 0 && d < 18446744073709551616.0)
            return static_cast<std::uint64_t>(d);
        refuse();
    }

    static bool boolean(od::value &value)
    {
        if (take(value.type()) != od::json_type::boolean)
            refuse();
        return take(value.get_bool());
    }

    // Gives a view into the piece, or into the parser's buffer when the text had escapes, so a
    // caller must copy it before the next piece is parsed.
    static std::string_view text(od::value &value)
    {
        if (take(value.type()) != od::json_type::string)
            refuse();
        // The token runs from the opening quote to the closing one, then any white space before the next token.
        const std::string_view token = value.raw_json_token();
        const std::size_t close = token.find_last_of('"');
        std::string_view text;
        if (close != std::string_view::npos && close > 0)
            text = token.substr(1, close - 1);
        if (close == std::string_view::npos || close == 0 || text.find('\\') != std::string_view::npos) {
            text = take(value.get_string());
        } else {
            // Taken as read: a value left unread would be skipped by its brackets alone, passing over whatever
            // follows it up to the next closing one (`{"a": "b": 1}` would read as `{"a": "b"}`).
            take(value.get_raw_json_string());
        }
        if (!isValidUTF8(text))
            refuse();
        return text;
    }

    std::optional<Date> optionalDate(od::value &value)
    {
        if (isNull(value))
            return std::nullopt;
        return Date::fromReferenceSeconds(number(value));
    }

    bool optionalFlag(od::value &value)
    {
        if (isNull(value))
            return false;
        return boolean(value);
    }

    // A value nobody keeps, checked as the tree reader would check it.
    void validate(od::value &value, int depth)
    {
        // Values under unknown keys are counted and their depth is tested like the others. Since
        // enter throws before a level beyond the limit is walked, the recursion is bounded by
        // maximumDepth.
        switch (take(value.type())) {
        case od::json_type::array:
            eachElement(array(value, depth), [&](od::value &inner) {
                validate(inner, depth + 1);
            });
            break;
        case od::json_type::object:
            eachMember(object(value, depth), [&](std::string_view, od::value &inner) {
                validate(inner, depth + 1);
            });
            break;
        case od::json_type::number:
            readNumber(value);
            break;
        case od::json_type::string:
            text(value);
            break;
        case od::json_type::boolean:
            take(value.get_bool());
            break;
        case od::json_type::null:
            if (!take(value.is_null()))
                refuse();
            break;
        }
    }

    Project project(od::value &value)
    {
        // Level 3 is the project itself, below the top object and the projects array. Containers
        // in it are at 4, an artifact at 5, its fileID and size at 6; these constants have to
        // follow the nesting for the depth limit to hold.
        od::object members = object(value, 3);
        Project project;
        unsigned required = 0;

        // One bit for each member a project must have, 1 + 2 + 4 + 8 + 16 + 32 = 63. A repeated
        // key sets its bit again, which changes nothing.
        enum : unsigned {
            hasPath = 1,
            hasScanRoot = 2,
            hasEcosystems = 4,
            hasGit = 8,
            hasSourceBytes = 16,
            hasArtifacts = 32,
            all = 63,
        };

        // Bytes of artifacts left out below because their rule is not found. They still enter the
        // sum, so that leaving them out does not make an implausible file pass.
        std::int64_t dropped = 0;
        eachMember(members, [&](std::string_view key, od::value &member) {
            if (key == "path") {
                project.path = text(member);
                required |= hasPath;
            } else if (key == "scanRoot") {
                project.scanRoot = text(member);
                required |= hasScanRoot;
            } else if (key == "ecosystems") {
                project.ecosystems.clear();
                eachElement(array(member, 4), [&](od::value &raw) {
                    const std::optional<Ecosystem> ecosystem = ecosystemFromRaw(text(raw));
                    // An unknown ecosystem refuses the whole file, unlike an unknown unsupported
                    // stack, which is skipped below.
                    if (!ecosystem)
                        refuse();
                    project.ecosystems.insert(*ecosystem);
                });
                required |= hasEcosystems;
            } else if (key == "isGitRepository") {
                project.isGitRepository = boolean(member);
                required |= hasGit;
            } else if (key == "lastModified") {
                project.lastModified = optionalDate(member);
            } else if (key == "lastGitActivity") {
                project.lastGitActivity = optionalDate(member);
            } else if (key == "sourceBytes") {
                project.sourceBytes = int64(member);
                required |= hasSourceBytes;
            } else if (key == "artifacts") {
                project.artifacts = {};
                dropped = 0;
                od::array artifacts = array(member, 4);
                // At its size, as the projects (no artifact takes fewer than 48 bytes).
                const std::size_t listed = take(artifacts.count_elements());
                // In a text of 4800 bytes, an array of 2000 bare numbers gets room for 100
                // artifacts only. count_elements goes back to the array's start, so the loop below
                // still sees all elements.
                project.artifacts.reserve(std::min(listed, m_textBytes / 48));
                eachElement(artifacts, [&](od::value &inner) {
                    Artifact artifact = this->artifact(inner);
                    if (artifact.rule() != nullptr) {
                        project.artifacts.push_back(std::move(artifact));
                    } else if (!SettingsStore::CachedScan::addToTotal(dropped, artifact.reclaimableBytes())
                        || !SettingsStore::CachedScan::addToTotal(dropped, artifact.sharedBytes())) {
                        refuse(); // implausible on its own
                    }
                });
                required |= hasArtifacts;
            } else if (key == "usesFlutter") {
                project.usesFlutter = optionalFlag(member);
            } else if (key == "unsupportedStacks") {
                project.unsupportedStacks.clear();
                if (!isNull(member)) {
                    eachElement(array(member, 4), [&](od::value &raw) {
                        if (auto stack = unsupportedStackFromRaw(text(raw)))
                            project.unsupportedStacks.insert(*stack);
                    });
                }
            } else if (key == "sourceBytesByEcosystem") {
                project.sourceBytesByEcosystem.reset();
                if (!isNull(member)) {
                    std::map<Ecosystem, std::int64_t> bytes;
                    eachMember(object(member, 4), [&](std::string_view name, od::value &split) {
                        // Read before the name is looked at, so a bad number refuses the file even
                        // under an unknown name, whose bytes are otherwise dropped.
                        const std::int64_t splitBytes = int64(split);
                        if (auto ecosystem = ecosystemFromRaw(name))
                            bytes[*ecosystem] = splitBytes;
                    });
                    project.sourceBytesByEcosystem = std::move(bytes);
                }
            } else {
                validate(member, 4);
            }
        });
        if (required != all)
            refuse();

        // The sum the plausibility test takes, in another order: every term is at least 0, so only the total counts.
        bool plausible = SettingsStore::CachedScan::addToTotal(m_sum, dropped)
            && SettingsStore::CachedScan::addToTotal(m_sum, project.sourceBytes);
        if (plausible && project.sourceBytesByEcosystem) {
            for (const auto &[ecosystem, bytes] : *project.sourceBytesByEcosystem)
                plausible = plausible && SettingsStore::CachedScan::addToTotal(m_sum, bytes);
        }
        for (const Artifact &artifact : project.artifacts) {
            plausible = plausible && SettingsStore::CachedScan::addToTotal(m_sum, artifact.reclaimableBytes())
                && SettingsStore::CachedScan::addToTotal(m_sum, artifact.sharedBytes());
        }
        // m_sum goes on from project to project, so projects that are plausible alone can still be
        // refused together.
        if (!plausible)
            refuse();
        return project;
    }

    Artifact artifact(od::value &value)
    {
        od::object members = object(value, 5);
        Artifact artifact;
        // Bits as in project: 1 + 2 + 4 + 8 = 15 for path, ruleID, markerDir and fileID. size,
        // trackedFiles and gitTrackingUnknown may be missing or null.
        unsigned required = 0;
        eachMember(members, [&](std::string_view key, od::value &member) {
            if (key == "path") {
                artifact.path = text(member);
                required |= 1;
            } else if (key == "ruleID") {
                artifact.ruleID = text(member);
                required |= 2;
            } else if (key == "markerDir") {
                artifact.markerDir = text(member);
                required |= 4;
            } else if (key == "fileID") {
                artifact.fileID = fileID(member);
                required |= 8;
            } else if (key == "size") {
                // Reset first, so that a later null also takes back a size read before.
                artifact.size.reset();
                if (!isNull(member))
                    artifact.size = size(member);
            } else if (key == "trackedFiles") {
                artifact.trackedFiles.reset();
                if (!isNull(member))
                    artifact.trackedFiles = int64(member);
            } else if (key == "gitTrackingUnknown") {
                artifact.gitTrackingUnknown = optionalFlag(member);
            } else {
                validate(member, 6);
            }
        });
        if (required != 15)
            refuse();
        // Looked up after the loop, when a repeated ruleID can no longer change it.
        artifact.ruleSlot = RuleSlot::of(artifact.ruleID);
        return artifact;
    }

    // device is signed and inode unsigned, so an inode above 2^63 keeps its value. Both are
    // required, 1 + 2 = 3, and other members are only validated, with containers at level 7.
    FileID fileID(od::value &value)
    {
        FileID id;
        unsigned required = 0;
        eachMember(object(value, 6), [&](std::string_view key, od::value &member) {
            if (key == "device") {
                id.device = int64(member);
                required |= 1;
            } else if (key == "inode") {
                id.inode = uint64(member);
                required |= 2;
            } else {
                validate(member, 7);
            }
        });
        if (required != 3)
            refuse();
        return id;
    }

    // All three counts are required, 1 + 2 + 4 = 7; a size with one missing refuses the file
    // instead of passing as unknown.
    ArtifactSize size(od::value &value)
    {
        ArtifactSize size;
        unsigned required = 0;
        eachMember(object(value, 6), [&](std::string_view key, od::value &member) {
            if (key == "reclaimableBytes") {
                size.reclaimableBytes = int64(member);
                required |= 1;
            } else if (key == "sharedBytes") {
                size.sharedBytes = int64(member);
                required |= 2;
            } else if (key == "itemCount") {
                size.itemCount = int64(member);
                required |= 4;
            } else {
                validate(member, 7);
            }
        });
        if (required != 7)
            refuse();
        return size;
    }

    const JsonRead::Limits &m_limits;
    const std::size_t m_textBytes = 0;
    const std::size_t m_pieceBytes = 0;
    od::parser m_parser;
    // Counts over all pieces, unlike m_sum, which starts again with each projects array.
    std::size_t m_values = 0;
    std::int64_t m_sum = 0;
    SettingsStore::CachedScan m_scan;
    bool m_hasDate = false;
    bool m_hasProjects = false;
    std::vector<std::size_t> m_listed;
    std::size_t m_arrays = 0;
};

} // namespace

// The bytes a caller must keep readable behind each piece given to members and projects;
// isProjects adds its own.
const std::size_t LastScanDecoder::padding = simdjson::SIMDJSON_PADDING;

std::unique_ptr<LastScanDecoder> LastScanDecoder::make(
    const JsonRead::Limits &limits, std::size_t textBytes, std::size_t pieceBytes)
{
    return std::make_unique<Decoder>(limits, textBytes, pieceBytes);
}

} // namespace quarnel
