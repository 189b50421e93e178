import QtQuick
import QtQuick.Controls
import Sonavi

// The desktop frame: the side bar and the content area with the shown tab's
// navigator. The navigator mirrors the tab's page stack held by the
// scaffold's state; switching tabs builds the shown tab's pages afresh.
Item {
    id: scaffold
    objectName: "desktopScaffold"
    property DesktopScaffoldState scaffoldState

    function rebuild() {
        navigator.clear(StackView.Immediate)
        const pages = scaffoldState.currentPages()
        for (let i = 0; i < pages.length; ++i)
            navigator.push(pages[i].url, pages[i].properties, StackView.Immediate)
    }

    SideNavBar {
        id: sideBar
        objectName: "sideNavBar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        navItems: scaffold.scaffoldState ? scaffold.scaffoldState.navItems : []
        selectedIndex: scaffold.scaffoldState ? scaffold.scaffoldState.currentIndex : 0
        onTabSelected: (index) => scaffold.scaffoldState._onTabSelected(index)
    }

    Rectangle {
        id: contentArea
        objectName: "contentArea"
        anchors.left: sideBar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: AppTheme.background
        clip: true

        StackView {
            id: navigator
            objectName: "tabNavigator"
            anchors.fill: parent
            readonly property int key: scaffold.scaffoldState ? scaffold.scaffoldState.navigatorKey : 0
        }
    }

    Connections {
        target: scaffold.scaffoldState
        function onRebuildRequested() { scaffold.rebuild() }
        function onPagePushed(url, properties) { navigator.push(url, properties) }
        function onRoutePushed(url, properties) { navigator.push(url, properties) }
        function onTopPopped() { navigator.pop() }
    }

    Component.onCompleted: if (scaffoldState) rebuild()
}
