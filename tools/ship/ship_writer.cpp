/*
 * Turns the short damage description into a DmgFile and writes that as ".dmg" text. Between the
 * two steps a caller may compare the parts with a model's polygon counts; neither the parser nor
 * the writer does so. Problems come back as text, from the parser through its error argument and
 * from the check as its result, and empty text means success.
 */
#include "ship_writer.h"

#include <sstream>

#include "common/line_reader.h"

namespace shipwriter {

namespace {

// '\r' counts as a blank, so lines with Windows endings leave nothing behind; a string of blanks
// alone gives an empty result.
std::string trim(std::string_view s) {
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    const auto end = s.find_last_not_of(" \t\r");
    return std::string(s.substr(begin, end - begin + 1));
}

// Stops once the remainder is blank, so "a, b," gives two names. An empty item before further text
// is kept: "a,,b" gives a, an empty name and b.
std::vector<std::string> splitList(std::string_view s) {
    std::vector<std::string> out;
    while (!trim(s).empty()) {
        const auto comma = s.find(',');
        out.push_back(trim(s.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return out;
}

std::string joinList(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += names[i];
    }
    return out;
}

}  // namespace

// Both counts come before what they count. An area takes two lines even when its lists are empty,
// and a part is a line "INDEX COUNT" followed by COUNT lines of one area number.
std::string writeDmg(const DmgFile& file) {
    std::ostringstream out;
    out << file.areas.size() << "\n";
    for (const DmgArea& area : file.areas) {
        out << "Resources: " << joinList(area.resources) << "\n";
        out << "Systems: " << joinList(area.systems) << "\n";
    }
    out << file.parts.size() << "\n";
    for (const DmgPart& part : file.parts) {
        out << part.index << " " << part.polygonAreas.size() << "\n";
        for (int area : part.polygonAreas) out << area << "\n";
    }
    return out.str();
}

// polygonCounts is indexed by part. Returns the first mismatch found; model parts that the
// description leaves out are not reported.
std::string checkDmgAgainstModel(const DmgFile& file, const std::vector<int>& polygonCounts) {
    for (const DmgPart& part : file.parts) {
        // The range test must come first, as the index is then cast to size_t and used for the
        // lookup.
        if (part.index < 0 || part.index >= static_cast<int>(polygonCounts.size()))
            return "part " + std::to_string(part.index) + " is not in the model";
        const int want = polygonCounts[static_cast<size_t>(part.index)];
        if (static_cast<int>(part.polygonAreas.size()) != want)
            return "part " + std::to_string(part.index) + " has " + std::to_string(want) +
                   " polygons, the description gives " + std::to_string(part.polygonAreas.size());
    }
    return {};
}

DmgFile parseDmgDescription(std::string_view text, std::string* error) {
    DmgFile file;
    error->clear();
    toolio::LineReader lines(text, toolio::Comments::HashToEnd);
    while (lines.next()) {
        const std::vector<std::string_view> words = toolio::splitWords(lines.line());
        const std::string_view keyword = words[0];
        if (keyword == "area") {
            const std::string_view rest = toolio::afterFirstWord(lines.line());
            const auto bar = rest.find('|');
            DmgArea area;
            // Without a '|' bar is npos, so substr takes the whole rest as resources and the
            // systems stay empty.
            area.resources = splitList(rest.substr(0, bar));
            if (bar != std::string_view::npos) area.systems = splitList(rest.substr(bar + 1));
            file.areas.push_back(area);
        } else if (keyword == "part") {
            DmgPart part{};
            if (words.size() < 2 || !toolio::parseInteger(words[1], &part.index)) {
                lines.fail(error, "part without an index");
                return {};
            }
            // An area alone, or COUNT*AREA for that many polygons in a row.
            for (size_t i = 2; i < words.size(); ++i) {
                const std::string_view token = words[i];
                const auto star = token.find('*');
                // A token without '*' keeps the count of 1. "3*2" appends 2,2,2 and "0*2" appends
                // nothing; the lower bound of 0 also matters for the cast to size_t below.
                int count = 1, area = 0;
                if ((star != std::string_view::npos &&
                     !toolio::parseInteger(token.substr(0, star), &count, 0, 65535)) ||
                    !toolio::parseInteger(
                        token.substr(star == std::string_view::npos ? 0 : star + 1), &area)) {
                    lines.fail(error, "bad area " + std::string(token));
                    return {};
                }
                part.polygonAreas.insert(part.polygonAreas.end(), static_cast<size_t>(count), area);
            }
            file.parts.push_back(part);
        } else {
            lines.fail(error, "unknown entry " + std::string(keyword));
            return {};
        }
    }
    return file;
}

}  // namespace shipwriter
