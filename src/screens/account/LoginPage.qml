import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The login page: e-mail address, one-time code with the send button and its
// countdown, the error box and the login button, in a centred column at most
// 400 wide. Every text and flag comes from the state.
Item {
    id: page
    objectName: "loginPage"
    property string title: "登录"

    LoginPageState {
        id: pageState
        objectName: "loginPageState"
    }

    Item {
        objectName: "loginBackButton"
        x: 16
        y: 12
        width: 40
        height: 40
        Rectangle { anchors.fill: parent; radius: 20; color: backArea.containsMouse ? AppTheme.divider : "transparent" }
        AppIcon { anchors.centerIn: parent; name: "arrow_back"; size: 24; color: AppTheme.textSecondary }
        MouseArea { id: backArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: desktopScaffold.maybePop() }
        ToolTip.visible: backArea.containsMouse
        ToolTip.text: "返回"
        ToolTip.delay: 500
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.topMargin: 64
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            width: Math.min(400, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.contentHeight - implicitHeight) / 2 - 32)
            spacing: 16

            Canvas {
                // The application icon cut to a circle.
                id: appIcon
                objectName: "loginAppIcon"
                readonly property string source: "qrc:/assets/images/app_icon.png"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 80
                Layout.preferredHeight: 80
                Component.onCompleted: loadImage(source)
                onImageLoaded: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
                    ctx.closePath()
                    ctx.clip()
                    if (isImageLoaded(source)) ctx.drawImage(source, 0, 0, width, height)
                }
            }
            AppText {
                Layout.alignment: Qt.AlignHCenter
                text: "Sonavi"
                textStyle: AppTextStyles.h1
            }
            AppText {
                Layout.alignment: Qt.AlignHCenter
                text: "登录后即可同步学习数据"
                textStyle: AppTextStyles.bodyMedium
                color: AppTheme.textSecondary
            }

            Item { Layout.preferredHeight: 8 }

            AppTextField {
                id: emailField
                objectName: "loginEmailField"
                Layout.fillWidth: true
                label: "邮箱地址"
                placeholderText: activeFocus ? "请输入您的邮箱" : ""
                leftPadding: 48
                enabled: !pageState.isLoggingIn
                inputMethodHints: Qt.ImhEmailCharactersOnly
                text: pageState.email
                onTextEdited: pageState.email = text
                Keys.onReturnPressed: codeField.forceActiveFocus()
                Keys.onEnterPressed: codeField.forceActiveFocus()
                AppIcon { x: 14; anchors.verticalCenter: parent.verticalCenter; name: "email"; size: 22; color: AppTheme.textMuted }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AppTextField {
                    id: codeField
                    objectName: "loginCodeField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    label: "验证码"
                    placeholderText: activeFocus ? "请输入 6 位验证码" : ""
                    leftPadding: 48
                    enabled: !pageState.isLoggingIn
                    inputMethodHints: Qt.ImhDigitsOnly
                    maximumLength: 6
                    text: pageState.code
                    onTextEdited: pageState.code = text
                    Keys.onReturnPressed: pageState.login()
                    Keys.onEnterPressed: pageState.login()
                    AppIcon { x: 14; anchors.verticalCenter: parent.verticalCenter; name: "lock"; size: 22; color: AppTheme.textMuted }
                }
                Rectangle {
                    id: sendButton
                    objectName: "loginSendCodeButton"
                    readonly property bool active: pageState.canSendCode
                    Layout.preferredWidth: 120
                    Layout.preferredHeight: 56
                    radius: AppTheme.inputRadius
                    color: active && sendArea.containsMouse ? AppTheme.primaryDark : AppTheme.primary
                    // Waiting or counting down: the same green, faded.
                    opacity: active ? 1.0 : 0.5
                    AppText {
                        objectName: "loginSendCodeText"
                        anchors.centerIn: parent
                        visible: !pageState.isSendingCode
                        text: pageState.sendCodeText
                        textStyle: AppTextStyles.bodyMedium.withWeight(700)
                        color: "white"
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: pageState.isSendingCode
                        running: visible
                        implicitWidth: 24
                        implicitHeight: 24
                        palette.dark: "white"
                    }
                    MouseArea {
                        id: sendArea
                        anchors.fill: parent
                        enabled: sendButton.active
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pageState.sendCode()
                    }
                }
            }

            Rectangle {
                objectName: "loginErrorBox"
                visible: pageState.hasError
                Layout.fillWidth: true
                Layout.preferredHeight: errorRow.implicitHeight + 24
                radius: 8
                color: Qt.rgba(1, 0.294, 0.294, 0.1)
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    AppIcon { name: "error"; size: 20; color: AppTheme.error }
                    AppText {
                        objectName: "loginErrorText"
                        Layout.fillWidth: true
                        text: pageState.errorText
                        wrapMode: Text.Wrap
                        color: AppTheme.error
                        textStyle: AppTextStyles.bodyMedium
                    }
                }
            }

            AppPrimaryButton {
                objectName: "loginButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                text: "登录"
                isLoading: pageState.isLoggingIn
                onClicked: pageState.login()
            }
        }
    }
}
