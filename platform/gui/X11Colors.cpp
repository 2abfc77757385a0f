/*
 * Turns a colour text into three channel bytes by one of two paths: a text starting with '#' is
 * read as hex digits and never touches the table, while any other text is folded to a key and
 * looked up in a hash map. The map is filled from the constant arrays on the first name lookup and
 * only read after that. A lookup can hit only if its folded spelling equals a stored key, so the
 * folding and the way keys are built must change together. Both paths report failure as an empty
 * optional.
 */
#include "platform/gui/X11Colors.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace platform::gui {
namespace detail {

// The name is not yet a lookup key: table() folds it first, so "dark slate gray" is stored under
// "darkslategray".
struct NamedColor {
  const char* name;
  uint8_t red, green, blue;
};

// The base names, written as the table spells them; "grey" spellings are
// folded into "gray" when looking up.
constexpr NamedColor kBaseColors[] = {
    {"snow", 255, 250, 250},
    {"ghost white", 248, 248, 255},
    {"white smoke", 245, 245, 245},
    {"gainsboro", 220, 220, 220},
    {"floral white", 255, 250, 240},
    {"old lace", 253, 245, 230},
    {"linen", 250, 240, 230},
    {"antique white", 250, 235, 215},
    {"papaya whip", 255, 239, 213},
    {"blanched almond", 255, 235, 205},
    {"bisque", 255, 228, 196},
    {"peach puff", 255, 218, 185},
    {"navajo white", 255, 222, 173},
    {"moccasin", 255, 228, 181},
    {"cornsilk", 255, 248, 220},
    {"ivory", 255, 255, 240},
    {"lemon chiffon", 255, 250, 205},
    {"seashell", 255, 245, 238},
    {"honeydew", 240, 255, 240},
    {"mint cream", 245, 255, 250},
    {"azure", 240, 255, 255},
    {"alice blue", 240, 248, 255},
    {"lavender", 230, 230, 250},
    {"lavender blush", 255, 240, 245},
    {"misty rose", 255, 228, 225},
    {"white", 255, 255, 255},
    {"black", 0, 0, 0},
    {"dark slate gray", 47, 79, 79},
    {"dim gray", 105, 105, 105},
    {"slate gray", 112, 128, 144},
    {"light slate gray", 119, 136, 153},
    {"gray", 190, 190, 190},
    {"light gray", 211, 211, 211},
    {"midnight blue", 25, 25, 112},
    {"navy", 0, 0, 128},
    {"navy blue", 0, 0, 128},
    {"cornflower blue", 100, 149, 237},
    {"dark slate blue", 72, 61, 139},
    {"slate blue", 106, 90, 205},
    {"medium slate blue", 123, 104, 238},
    {"light slate blue", 132, 112, 255},
    {"medium blue", 0, 0, 205},
    {"royal blue", 65, 105, 225},
    {"blue", 0, 0, 255},
    {"dodger blue", 30, 144, 255},
    {"deep sky blue", 0, 191, 255},
    {"sky blue", 135, 206, 235},
    {"light sky blue", 135, 206, 250},
    {"steel blue", 70, 130, 180},
    {"light steel blue", 176, 196, 222},
    {"light blue", 173, 216, 230},
    {"powder blue", 176, 224, 230},
    {"pale turquoise", 175, 238, 238},
    {"dark turquoise", 0, 206, 209},
    {"medium turquoise", 72, 209, 204},
    {"turquoise", 64, 224, 208},
    {"cyan", 0, 255, 255},
    {"light cyan", 224, 255, 255},
    {"cadet blue", 95, 158, 160},
    {"medium aquamarine", 102, 205, 170},
    {"aquamarine", 127, 255, 212},
    {"dark green", 0, 100, 0},
    {"dark olive green", 85, 107, 47},
    {"dark sea green", 143, 188, 143},
    {"sea green", 46, 139, 87},
    {"medium sea green", 60, 179, 113},
    {"light sea green", 32, 178, 170},
    {"pale green", 152, 251, 152},
    {"spring green", 0, 255, 127},
    {"lawn green", 124, 252, 0},
    {"green", 0, 255, 0},
    {"chartreuse", 127, 255, 0},
    {"medium spring green", 0, 250, 154},
    {"green yellow", 173, 255, 47},
    {"lime green", 50, 205, 50},
    {"yellow green", 154, 205, 50},
    {"forest green", 34, 139, 34},
    {"olive drab", 107, 142, 35},
    {"dark khaki", 189, 183, 107},
    {"khaki", 240, 230, 140},
    {"pale goldenrod", 238, 232, 170},
    {"light goldenrod yellow", 250, 250, 210},
    {"light yellow", 255, 255, 224},
    {"yellow", 255, 255, 0},
    {"gold", 255, 215, 0},
    {"light goldenrod", 238, 221, 130},
    {"goldenrod", 218, 165, 32},
    {"dark goldenrod", 184, 134, 11},
    {"rosy brown", 188, 143, 143},
    {"indian red", 205, 92, 92},
    {"saddle brown", 139, 69, 19},
    {"sienna", 160, 82, 45},
    {"peru", 205, 133, 63},
    {"burlywood", 222, 184, 135},
    {"beige", 245, 245, 220},
    {"wheat", 245, 222, 179},
    {"sandy brown", 244, 164, 96},
    {"tan", 210, 180, 140},
    {"chocolate", 210, 105, 30},
    {"firebrick", 178, 34, 34},
    {"brown", 165, 42, 42},
    {"dark salmon", 233, 150, 122},
    {"salmon", 250, 128, 114},
    {"light salmon", 255, 160, 122},
    {"orange", 255, 165, 0},
    {"dark orange", 255, 140, 0},
    {"coral", 255, 127, 80},
    {"light coral", 240, 128, 128},
    {"tomato", 255, 99, 71},
    {"orange red", 255, 69, 0},
    {"red", 255, 0, 0},
    {"hot pink", 255, 105, 180},
    {"deep pink", 255, 20, 147},
    {"pink", 255, 192, 203},
    {"light pink", 255, 182, 193},
    {"pale violet red", 219, 112, 147},
    {"maroon", 176, 48, 96},
    {"medium violet red", 199, 21, 133},
    {"violet red", 208, 32, 144},
    {"magenta", 255, 0, 255},
    {"violet", 238, 130, 238},
    {"plum", 221, 160, 221},
    {"orchid", 218, 112, 214},
    {"medium orchid", 186, 85, 211},
    {"dark orchid", 153, 50, 204},
    {"dark violet", 148, 0, 211},
    {"blue violet", 138, 43, 226},
    {"purple", 160, 32, 240},
    {"medium purple", 147, 112, 219},
    {"thistle", 216, 191, 216},
    {"dark gray", 169, 169, 169},
    {"dark blue", 0, 0, 139},
    {"dark cyan", 0, 139, 139},
    {"dark magenta", 139, 0, 139},
    {"dark red", 139, 0, 0},
    {"light green", 144, 238, 144},
};

// "grayN": the grey of N percent, rounded as the table rounds it.
constexpr uint8_t kGrayLevels[101] = {
    0,   3,   5,   8,   10,  13,  15,  18,  20,  23,  26,  28,  31,  33,  36,  38,  41,
    43,  46,  48,  51,  54,  56,  59,  61,  64,  66,  69,  71,  74,  77,  79,  82,  84,
    87,  89,  92,  94,  97,  99,  102, 105, 107, 110, 112, 115, 117, 120, 122, 125, 127,
    130, 133, 135, 138, 140, 143, 145, 148, 150, 153, 156, 158, 161, 163, 166, 168, 171,
    173, 176, 179, 181, 184, 186, 189, 191, 194, 196, 199, 201, 204, 207, 209, 212, 214,
    217, 219, 222, 224, 227, 229, 232, 235, 237, 240, 242, 245, 247, 250, 252, 255};

// The shades 1 to 4 of a colour scale its full channels to these levels.
constexpr uint8_t kShadeLevels[4] = {255, 238, 205, 139};
// Each name must also be in kBaseColors, spelt in its folded form, because table() fetches the
// full colour with at(), which throws for a missing key.
constexpr const char* kShadedPrimaries[] = {"red", "green", "blue", "cyan", "magenta", "yellow"};

// Lower case, blanks dropped, "grey" read as "gray".
std::string normalise(std::string_view name) {
  std::string key;
  // Folding never lengthens a name, so one reservation is enough.
  key.reserve(name.size());
  for (char c : name) {
    // Only spaces and tabs are dropped. Other separators, such as a hyphen, stay in the key and
    // make the lookup miss.
    if (c == ' ' || c == '\t') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // Runs after case and blanks are gone, so "Slate GREY" is caught as well and becomes
  // "slategray". The replacement keeps the length, so the search can go on four characters after
  // each hit.
  for (size_t at = key.find("grey"); at != std::string::npos; at = key.find("grey", at + 4)) key[at + 2] = 'a';
  return key;
}

// Builds the map on the first call and returns the same one ever after. The base colours must go
// in first, since the shades are derived from them.
const std::unordered_map<std::string, Rgb>& table() {
  // Initialising a function-local static is thread-safe. The map is never deleted, so it can still
  // be used while other static objects are being destroyed.
  static const auto* colors = [] {
    auto* map = new std::unordered_map<std::string, Rgb>;
    // Assigning through operator[] means that if two entries fold to one key, the later one wins.
    for (const auto& entry : kBaseColors) (*map)[normalise(entry.name)] = {entry.red, entry.green, entry.blue};
    // Levels are written without leading zeros: "gray7" is a key, "gray07" is not. Plain "gray" is
    // a separate base entry of 190, while "gray50" is 127.
    for (int level = 0; level <= 100; ++level) {
      const uint8_t v = kGrayLevels[level];
      (*map)["gray" + std::to_string(level)] = {v, v, v};
    }
    for (const char* primary : kShadedPrimaries) {
      // Throws if the primary was not among the base colours entered above.
      const Rgb full = map->at(primary);
      for (int shade = 0; shade < 4; ++shade) {
        // Only full channels are scaled; zero stays zero. For "yellow3" the base is {255, 255, 0}
        // and the index is 2, giving {205, 205, 0}. Shade 1 scales to 255 and so equals the base
        // colour.
        auto scale = [&](uint8_t channel) { return channel == 255 ? kShadeLevels[shade] : channel; };
        (*map)[std::string(primary) + std::to_string(shade + 1)] = {scale(full.red), scale(full.green),
                                                                    scale(full.blue)};
      }
    }
    return map;
  }();
  return *colors;
}

// Returns the digit's value from 0 to 15, or -1 for any other character, which the caller must
// test before combining digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes exactly '#' and six digits of either case. The short form "#abc" and texts with blanks
// around them are refused, as no folding happens here.
std::optional<Rgb> parseHex(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    // Byte i comes from characters 1 + 2i and 2 + 2i. In "#228b22" byte 1 reads '8' and 'b', which
    // gives 8 * 16 + 11 = 139.
    const int high = hexDigit(text[1 + 2 * i]);
    const int low = hexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

}  // namespace detail

// The first character alone chooses the path, so a malformed hex text is not retried as a name,
// and a '#' after a leading blank is looked up as a name and not found.
std::optional<Rgb> lookupX11Color(std::string_view name) {
  // front() is undefined on an empty view, hence the test before it.
  if (!name.empty() && name.front() == '#') return detail::parseHex(name);
  const auto& colors = detail::table();
  const auto found = colors.find(detail::normalise(name));
  if (found == colors.end()) return std::nullopt;
  return found->second;
}

}  // namespace platform::gui
