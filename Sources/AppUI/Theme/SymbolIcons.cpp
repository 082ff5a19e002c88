#include "AppUI/Theme/SymbolIcons.h"

#include <array>
#include <utility>

namespace tolva {
namespace {

#define TOLVA_STROKED(body)                                                                  \
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='#000' " \
    "stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>" body "</svg>"
#define TOLVA_FILLED(body)                                                                              \
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='#000' fill-rule='evenodd'>" body \
    "</svg>"
#define TOLVA_CIRCLE "<circle cx='12' cy='12' r='9'/>"

constexpr std::array<std::pair<std::string_view, std::string_view>, 61> kSymbols = {{
    {"pencil.circle", TOLVA_STROKED(TOLVA_CIRCLE "<path d='M8.5 15.5l.7-2.8 5.3-5.3 2.1 2.1-5.3 5.3z'/>")},
    {"plus.circle", TOLVA_STROKED(TOLVA_CIRCLE "<path d='M12 8v8M8 12h8'/>")},
    {"minus.circle", TOLVA_STROKED(TOLVA_CIRCLE "<path d='M8 12h8'/>")},
    {"arrow.triangle.2.circlepath", TOLVA_STROKED("<path d='M19 12a7 7 0 0 1-12 4.9M5 12a7 7 0 0 1 12-4.9'/>"
                                                  "<path d='M17.5 3.8v3.6h-3.6M6.5 20.2v-3.6h3.6'/>")},
    {"wrench",
     TOLVA_STROKED("<path d='M14.7 3.6a5 5 0 0 0-4.2 6.5L3.9 16.7a2 2 0 0 0 2.8 2.8l6.6-6.6a5 5 0 0 0 "
                   "6.5-4.2l-3.1 3.1-2.8-.7-.7-2.8z'/>")},
    {"doc.text",
     TOLVA_STROKED("<path d='M6.5 3h7.5l4 4v14h-11.5z'/><path d='M14 3v4h4M9.5 11h5.5M9.5 14h5.5M9.5 "
                   "17h3.5'/>")},
    {"sparkles", TOLVA_FILLED("<path d='M10 2.5l1.8 5.2 5.2 1.8-5.2 1.8L10 16.5l-1.8-5.2L3 9.5l5.2-1.8z'/>"
                              "<path d='M18 13.5l.9 2.6 2.6.9-2.6.9-.9 2.6-.9-2.6-2.6-.9 2.6-.9z'/>")},
    {"checkmark.circle.fill",
     TOLVA_FILLED(
         "<path d='M12 2a10 10 0 1 0 0 20 10 10 0 1 0 0-20zM6.9 12.4l1.4-1.4 2.6 2.6 4.8-4.8 1.4 1.4-6.2 "
         "6.2z'/>")},
    {"chevron.right", TOLVA_STROKED("<path d='M9 5l7 7-7 7'/>")},
    {"folder.badge.questionmark",
     TOLVA_STROKED("<path d='M3 6.5a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1V18a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z'/>"
                   "<path d='M10.2 11.4a1.9 1.9 0 1 1 2.7 1.7c-.6.3-.9.7-.9 1.3M12 16.4v.1'/>")},
    {"chart.bar.xaxis",
     TOLVA_STROKED("<path d='M3 20.5h18M6.5 17v-4M10.5 17V7M14.5 17v-6.5M18.5 17v-2.5'/>")},
    {"gauge.with.dots.needle.bottom.50percent",
     TOLVA_STROKED("<circle cx='12' cy='12' r='9'/><path d='M12 12v6'/>"
                   "<path d='M7 12h.1M8.5 8.5h.1M12 7h.1M15.5 8.5h.1M17 12h.1'/>")},
    {"terminal", TOLVA_STROKED("<rect x='3' y='4.5' width='18' height='15' rx='2'/><path d='M7 9.5l3 2.5-3 "
                               "2.5M12.5 15h4.5'/>")},
    {"bolt.horizontal", TOLVA_FILLED("<path d='M2 13.5l10-7-1.5 5H22l-10 7 1.5-5z'/>")},
    {"server.rack",
     TOLVA_STROKED("<rect x='3.5' y='3.5' width='17' height='5' rx='1'/><rect x='3.5' y='9.5' "
                   "width='17' height='5' rx='1'/><rect x='3.5' y='15.5' width='17' height='5' "
                   "rx='1'/><path d='M7 6h.1M7 12h.1M7 18h.1'/>")},
    {"puzzlepiece.extension",
     TOLVA_STROKED("<path d='M4 8h4a2 2 0 1 1 4 0h4v4a2 2 0 1 1 0 4v4H4v-4a2 2 0 1 0 0-4z'/>")},
    {"arrow.triangle.branch",
     TOLVA_STROKED("<path d='M7 20V4M7 14c0-3.5 2.5-6 6-6h5'/><path d='M15 5l3 3-3 3'/>")},
    {"exclamationmark.triangle",
     TOLVA_STROKED("<path d='M12 3.5l9.5 16.5h-19z'/><path d='M12 10v4.5M12 17.2v.1'/>")},
    {"xmark", TOLVA_STROKED("<path d='M6 6l12 12M18 6L6 18'/>")},
    {"chevron.down", TOLVA_STROKED("<path d='M5 9l7 7 7-7'/>")},
    {"checkmark", TOLVA_STROKED("<path d='M4.2 12.9l5.2 5.1L19.8 6.3'/>")},
    {"doc.on.doc", TOLVA_STROKED("<rect x='7.8' y='2.6' width='12.9' height='15.3' rx='2.7'/>"
                                 "<path d='M5.1 6.9h-.3a2.2 2.2 0 0 0-1.5 2.3v9.7a2.7 2.7 0 0 0 2.7 2.6h7.5"
                                 "a2.2 2.2 0 0 0 2.2-1.5'/>")},
    {"text.bubble",
     TOLVA_STROKED("<path d='M5.4 3.3h13.2a3.3 3.3 0 0 1 3.3 3.3v7.8a3.3 3.3 0 0 1-3.3 3.3h-7.8"
                   "l-4.5 3.6v-3.6h-.9a3.3 3.3 0 0 1-3.3-3.3V6.6a3.3 3.3 0 0 1 3.3-3.3z'/>"
                   "<path d='M6.9 8.1h10.2M6.9 12.6h7.2'/>")},
    {"magnifyingglass", TOLVA_STROKED("<circle cx='10.5' cy='10.5' r='6.5'/><path d='M15.3 15.3l5.2 5.2'/>")},
    {"xmark.circle.fill",
     TOLVA_FILLED("<path d='M12 2a10 10 0 1 0 0 20 10 10 0 1 0 0-20zM8.5 7.1l3.5 3.5 3.5-3.5 1.4 1.4-3.5 "
                  "3.5 3.5 3.5-1.4 1.4-3.5-3.5-3.5 3.5-1.4-1.4 3.5-3.5-3.5-3.5z'/>")},
    {"trash", TOLVA_STROKED("<path d='M4 6.5h16M9.5 6.5V4.5h5v2M6.5 6.5l1 13.5h9l1-13.5M10 10.5v6M14 "
                            "10.5v6'/>")},
    {"globe", TOLVA_STROKED(TOLVA_CIRCLE "<path d='M3 12h18M12 3c-2.6 2.6-3.8 5.6-3.8 9s1.2 6.4 3.8 9M12 "
                                         "3c2.6 2.6 3.8 5.6 3.8 9s-1.2 6.4-3.8 9'/>")},
    {"chevron.left.forwardslash.chevron.right",
     TOLVA_STROKED("<path d='M7 7.5L2.5 12 7 16.5M17 7.5l4.5 4.5-4.5 4.5M13.8 5l-3.6 14'/>")},
    {"circle.dashed", TOLVA_STROKED("<circle cx='12' cy='12' r='9' stroke-dasharray='3.1 2.55'/>")},
    {"bubble.left.and.bubble.right",
     TOLVA_STROKED(
         "<path d='M3.5 5.5a2 2 0 0 1 2-2h8a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2H9.5l-3.5 3v-3h-.5a2 2 0 0 1-2-2z'/>"
         "<path d='M18.5 8.5a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2H18v3l-3.5-3h-4a2 2 0 0 1-2-2v-.5'/>")},
    {"bubble.left.and.bubble.right.fill",
     TOLVA_FILLED(
         "<path d='M5.5 3h8a2.5 2.5 0 0 1 2.5 2.5v5a2.5 2.5 0 0 1-2.5 2.5H9.7L5.5 16.5V13A2.5 2.5 0 0 1 3 "
         "10.5v-5A2.5 2.5 0 0 1 5.5 3z'/><path d='M17.5 8h1a2.5 2.5 0 0 1 2.5 2.5v5a2.5 2.5 0 0 1-2.5 "
         "2.5v3.5L14.3 18h-3.8A2.5 2.5 0 0 1 8 15.5V14.5h5.5a4 4 0 0 0 4-4z'/>")},
    {"bubble.left.and.text.bubble.right",
     TOLVA_STROKED(
         "<path d='M3.5 5.5a2 2 0 0 1 2-2h8a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2H9.5l-3.5 3v-3h-.5a2 2 0 0 1-2-2z'/>"
         "<path d='M18.5 8.5a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2H18v3l-3.5-3h-4a2 2 0 0 1-2-2v-.5'/>"
         "<path d='M7 7h5M7 9.5h3'/>")},
    {"chart.bar",
     TOLVA_STROKED("<rect x='4' y='12' width='4' height='8' rx='1'/><rect x='10' y='5' width='4' "
                   "height='15' rx='1'/><rect x='16' y='9' width='4' height='11' rx='1'/>")},
    {"dollarsign.circle",
     TOLVA_STROKED(TOLVA_CIRCLE
                   "<path d='M14.7 9.3c-.4-1-1.4-1.6-2.7-1.6-1.6 0-2.7.9-2.7 2 0 2.8 5.6 1.6 5.6 4.5 "
                   "0 1.2-1.2 2.1-2.9 2.1-1.4 0-2.5-.7-2.9-1.7M12 6v1.7M12 16.3V18'/>")},
    {"sparkles.square.fill",
     TOLVA_FILLED(
         "<path d='M7 2h10a5 5 0 0 1 5 5v10a5 5 0 0 1-5 5H7a5 5 0 0 1-5-5V7a5 5 0 0 1 5-5zM10.5 5.5l1.4 "
         "3.9 3.9 1.4-3.9 1.4-1.4 3.9-1.4-3.9-3.9-1.4 3.9-1.4zM16.2 13.2l.7 1.9 1.9.7-1.9.7-.7 1.9-.7-1.9-"
         "1.9-.7 1.9-.7z'/>")},
    {"text.quote", TOLVA_STROKED("<path d='M5 5v14M9.5 7H19M9.5 12H19M9.5 17h6.5'/>")},
    {"bird",
     TOLVA_STROKED("<path d='M3 18.5c4 0 7.5-1.5 9-5l1.2-3.2a3.2 3.2 0 0 1 5.6-.8l2.2.6-2.2 1.2-1.1 3.1C16.2 "
                   "19 11.5 20.5 3 18.5z'/><path d='M12.5 8.5 9 4.5M16.5 9.5h.1'/>")},
    {"curlybraces",
     TOLVA_STROKED(
         "<path d='M9 4c-2 0-3 1-3 3v2c0 1.5-.7 2.5-2 3 1.3.5 2 1.5 2 3v2c0 2 1 3 3 3M15 4c2 0 3 1 3 "
         "3v2c0 1.5.7 2.5 2 3-1.3.5-2 1.5-2 3v2c0 2-1 3-3 3'/>")},
    {"cursorarrow.motionlines.click",
     TOLVA_STROKED(
         "<path d='M10 9.5l10 3.8-4.4 1.6-1.6 4.4z'/><path d='M3.5 9.5h3.5M4.8 4.8l2.6 2.6M9.5 3v3.5'/>")},
    {"books.vertical",
     TOLVA_STROKED("<rect x='3.5' y='4' width='4.5' height='16' rx='1'/><rect x='9.5' y='4' "
                   "width='4.5' height='16' rx='1'/><path d='M15.8 5.4l3.4-.9 2.9 14.6-3.4.9z'/>")},
    {"folder",
     TOLVA_STROKED(
         "<path d='M3 6.5a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1V18a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z'/>")},
    {"slider.horizontal.3",
     TOLVA_STROKED("<path d='M4 6h3M11 6h9M4 12h10M18 12h2M4 18h5M13 18h7'/><circle cx='9' cy='6' r='2'/>"
                   "<circle cx='16' cy='12' r='2'/><circle cx='11' cy='18' r='2'/>")},
    {"stethoscope", TOLVA_STROKED("<path d='M5.5 3.5H5v5a4.5 4.5 0 0 0 9 0v-5h-.5M9.5 13v2.5a4.5 4.5 0 0 0 9 "
                                  "0V13'/><circle cx='18.5' cy='10.8' r='2.2'/>")},
    {"lock.fill",
     TOLVA_FILLED("<path d='M8 10V7.5a4 4 0 0 1 8 0V10h.5a1.5 1.5 0 0 1 1.5 1.5v8a1.5 1.5 0 0 1-1.5 "
                  "1.5h-9A1.5 1.5 0 0 1 6 19.5v-8A1.5 1.5 0 0 1 7.5 10zM10 10h4V7.5a2 2 0 0 0-4 0z'/>")},
    {"plus", TOLVA_STROKED("<path d='M12 5v14M5 12h14'/>")},
    {"minus", TOLVA_STROKED("<path d='M5 12h14'/>")},
    {"pin", TOLVA_STROKED("<path d='M9 3.5h6M10.2 3.5v6.2L7 13.5h10l-3.2-3.8V3.5M12 13.5v7'/>")},
    {"pin.fill", TOLVA_FILLED("<path d='M8.5 2.7h7v1.7h-1.2v5l3.4 4v1.5H6.3v-1.5l3.4-4v-5H8.5z'/>"
                              "<path d='M11.2 14.9h1.6v5.9l-.8 1.4-.8-1.4z'/>")},
    {"archivebox",
     TOLVA_STROKED("<rect x='3' y='4' width='18' height='5' rx='1'/>"
                   "<path d='M4.5 9v9.5a1.5 1.5 0 0 0 1.5 1.5h12a1.5 1.5 0 0 0 1.5-1.5V9M10 13h4'/>")},
    {"ellipsis", TOLVA_FILLED("<circle cx='5.5' cy='12' r='1.8'/><circle cx='12' cy='12' r='1.8'/>"
                              "<circle cx='18.5' cy='12' r='1.8'/>")},
    {"chevron.up", TOLVA_STROKED("<path d='M5 15l7-7 7 7'/>")},
    {"book.pages",
     TOLVA_STROKED("<path d='M12 6.5C10 4.9 7 4.5 3.5 5v13c3.5-.5 6.5 0 8.5 1.5 2-1.5 5-2 8.5-1.5V5"
                   "c-3.5-.5-6.5-.1-8.5 1.5zM12 6.5v13'/>")},
    {"exclamationmark.bubble",
     TOLVA_STROKED(
         "<path d='M5.4 3.3h13.2a3.3 3.3 0 0 1 3.3 3.3v7.8a3.3 3.3 0 0 1-3.3 3.3h-7.8l-4.5 3.6v-3.6h-.9"
         "a3.3 3.3 0 0 1-3.3-3.3V6.6a3.3 3.3 0 0 1 3.3-3.3z'/><path d='M12 6.8v4.6M12 14.2v.1'/>")},
    {"square.and.arrow.down",
     TOLVA_STROKED("<path d='M8 9.5H6.5A1.5 1.5 0 0 0 5 11v8a1.5 1.5 0 0 0 1.5 1.5h11A1.5 1.5 0 0 0 19 19v-8"
                   "a1.5 1.5 0 0 0-1.5-1.5H16M12 3v11.5M8.5 11l3.5 3.5 3.5-3.5'/>")},
    {"arrow.up.right.square",
     TOLVA_STROKED(
         "<rect x='4' y='4' width='16' height='16' rx='3.5'/><path d='M9.5 14.5l5-5M10 9.5h4.5V14'/>")},
    {"square.and.pencil",
     TOLVA_STROKED("<path d='M11 4.5H6A1.5 1.5 0 0 0 4.5 6v12A1.5 1.5 0 0 0 6 19.5h12"
                   "a1.5 1.5 0 0 0 1.5-1.5v-5'/><path d='M17.5 3.5l3 3-8 8-3.5.5.5-3.5z'/>")},
    {"terminal.fill",
     TOLVA_FILLED("<path d='M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 "
                  "2-2zM6.6 9.2l1.2-1.2 4 4-4 4-1.2-1.2 2.8-2.8zM12.5 14.6h5v1.6h-5z'/>")},
    {"paperplane", TOLVA_STROKED("<path d='M21 3L10.5 13.5M21 3l-6.5 18-4-7.5L3 9.5z'/>")},
    {"hammer",
     TOLVA_STROKED("<path d='M4 20l9-9'/><path d='M10.5 7.5l4-4 6 6-4 4z'/><path d='M12.5 5.5l2 2'/>")},
    {"chevron.backward", TOLVA_STROKED("<path d='M15 5l-7 7 7 7'/>")},
    {"arrow.clockwise", TOLVA_STROKED("<path d='M19 12a7 7 0 1 1-2.05-4.95'/><path d='M17.5 3.5v4h-4'/>")},
}};

#undef TOLVA_STROKED
#undef TOLVA_FILLED
#undef TOLVA_CIRCLE

}  // namespace

std::optional<std::string_view> symbolSVG(std::string_view name) {
    for (const auto& [symbol, svg] : kSymbols) {
        if (symbol == name) return svg;
    }
    return std::nullopt;
}

std::vector<std::string_view> symbolNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : kSymbols) names.push_back(entry.first);
    return names;
}

}  // namespace tolva
