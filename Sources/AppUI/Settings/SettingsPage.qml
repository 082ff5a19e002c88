import QtQuick
import QtQuick.Controls
import Tolva

// One page of the settings window: its rows in one list that fills the tab, scrolled by the wheel
// and its always-shown scroll bar. The column is at most 820 points wide, 24 from every edge.
SegmentList {
    id: page

    required property SettingsRowModel pageRows
    required property SettingsPresenter presenter

    model: pageRows
    topMargin: 24
    bottomMargin: 24
    cacheBuffer: 2000
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AlwaysOn
    }

    delegate: SettingsRow {
        x: 24
        width: Math.min(page.width - 48, 820)
        presenter: page.presenter
    }
}
