/*
 * Flattens one settings row into the map of named values that the page's delegates read, one entry
 * per field of the row.
 */
#include "AppUI/Settings/SettingsRowModel.h"

#include "AppUI/Theme/QtText.h"

namespace tolva {

QVariantMap SettingsRowModel::toVariant(const SettingsRow& row) {
    QVariantList badges;
    for (const auto& badge : row.badges) {
        // Enums cross as plain ints, so what a delegate compares against depends on the enums'
        // integer values.
        badges.append(QVariantMap{{"text", qtText(badge.text)}, {"tone", static_cast<int>(badge.tone)}});
    }
    QVariantList sources;
    for (const auto& source : row.sources) {
        sources.append(
            QVariantMap{{"kind", qtText(source.kind)}, {"name", qtText(source.name)}, {"isOn", source.isOn}});
    }
    // Every field is written even when the row's kind does not use it, so a delegate always finds
    // its keys, with empty strings or false for the unused ones.
    return {
        {"kind", static_cast<int>(row.kind)},
        {"key", qtText(row.key)},
        {"place", static_cast<int>(row.place)},
        {"title", qtText(row.title)},
        {"subtitle", qtText(row.subtitle)},
        {"detail", qtText(row.detail)},
        {"prompt", qtText(row.prompt)},
        {"text", qtText(row.text)},
        {"symbol", qtText(row.symbol)},
        {"buttonTitle", qtText(row.buttonTitle)},
        {"tone", static_cast<int>(row.tone)},
        {"badges", badges},
        {"sources", sources},
        {"isOn", row.isOn},
        {"prominent", row.prominent},
        {"dividerAbove", row.dividerAbove},
        {"canIncrement", row.canIncrement},
        {"canDecrement", row.canDecrement},
    };
}

}  // namespace tolva
