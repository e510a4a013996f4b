#include "ship_writer.h"

#include <cstdlib>
#include <sstream>

namespace shipwriter {

namespace {

std::string trim(std::string_view s) {
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    const auto end = s.find_last_not_of(" \t\r");
    return std::string(s.substr(begin, end - begin + 1));
}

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

std::string checkDmgAgainstModel(const DmgFile& file, const std::vector<int>& polygonCounts) {
    for (const DmgPart& part : file.parts) {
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
    int lineNumber = 0;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        ++lineNumber;
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        std::string rest;
        std::getline(words, rest);
        if (keyword == "area") {
            const auto bar = rest.find('|');
            DmgArea area;
            area.resources = splitList(std::string_view(rest).substr(0, bar));
            if (bar != std::string::npos)
                area.systems = splitList(std::string_view(rest).substr(bar + 1));
            file.areas.push_back(area);
        } else if (keyword == "part") {
            std::istringstream numbers(rest);
            DmgPart part{};
            if (!(numbers >> part.index)) {
                *error = "line " + std::to_string(lineNumber) + ": part without an index";
                return {};
            }
            // An area alone, or COUNT*AREA for that many polygons in a row.
            std::string token;
            while (numbers >> token) {
                const auto star = token.find('*');
                int count = 1, area = 0;
                char* end = nullptr;
                if (star != std::string::npos) {
                    count = static_cast<int>(std::strtol(token.c_str(), &end, 10));
                    if (end != token.c_str() + star || count < 0 || count > 65535) count = -1;
                }
                const char* at = token.c_str() + (star == std::string::npos ? 0 : star + 1);
                area = static_cast<int>(std::strtol(at, &end, 10));
                if (count < 0 || *end || end == at) {
                    *error = "line " + std::to_string(lineNumber) + ": bad area " + token;
                    return {};
                }
                part.polygonAreas.insert(part.polygonAreas.end(), static_cast<size_t>(count), area);
            }
            file.parts.push_back(part);
        } else {
            *error = "line " + std::to_string(lineNumber) + ": unknown entry " + keyword;
            return {};
        }
    }
    return file;
}

}  // namespace shipwriter
