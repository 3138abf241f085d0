#pragma once

#include "features/settings/issue_reports.h"

#include <QCoroTask>
#include <QWidget>

class DesktopSwitch;
class DesktopTheme;
class FilePicker;
class ProgressRing;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Where a report was started.
enum class IssueReportSource { settings };

// "Report a problem": a category, a description of at least 10 characters (trimmed), the
// automatic details it lists, optional diagnostics (connectivity and locale, never message
// content) and an optional screenshot the user chooses. Sent as one request; a failure keeps
// everything entered.
class IssueReportScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDescriptionLimit = 5000;

    struct Deps {
        DesktopTheme &theme;
        FilePicker &filePicker;
        IssueReportRepository &repository;
        QString appVersion; // as the "About" dialog shows it
    };
    IssueReportScreen(Deps deps, IssueReportSource source, QWidget *parent = nullptr);

    [[nodiscard]] QPlainTextEdit *descriptionField() const { return _description; }
    [[nodiscard]] QLabel *descriptionError() const { return _descriptionError; }
    [[nodiscard]] DesktopSwitch *diagnosticsSwitch() const { return _diagnostics; }
    [[nodiscard]] QPushButton *sendButton() const { return _send; }
    [[nodiscard]] QPushButton *removeScreenshotButton() const { return _removeScreenshot; }
    [[nodiscard]] QString screenshotLine() const;
    [[nodiscard]] QStringList infoLines() const;
    void setCategory(const QString &category);
    // Opens the image chooser; a chosen file replaces the earlier one.
    QCoro::Task<> pickScreenshot();

private:
    void showScreenshot();
    void showInfo();
    void setSubmitting(bool submitting);
    void applyLook();
    QCoro::Task<> submit();

    Deps _deps;
    IssueReport _report;
    bool _submitting = false;
    QButtonGroup *_categories;
    QPlainTextEdit *_description;
    QLabel *_counter;
    QLabel *_descriptionError;
    QLabel *_info;
    DesktopSwitch *_diagnostics;
    QLabel *_screenshotSubtitle;
    QPushButton *_removeScreenshot;
    QPushButton *_send;
    ProgressRing *_sendProgress;
};

// Opens the form in the settings modal, titled "Report a problem", at most 560 px wide.
QCoro::Task<> openIssueReportFromSettings(QWidget *context, IssueReportScreen::Deps deps);
