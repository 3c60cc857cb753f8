// Helpers for tests that drive the testing windows: rich texts for records,
// mouse input through covers, and scenarios that act inside modal loops
// (typing and single dialogs are DialogDriver's).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "DialogDriver.h"
#include "richtext/RichText.h"
#include "ui/ChoiceFormUnit.h"
#include "ui/ModalFormsStack.h"
#include "ui/frTextWithAttachesUnit.h"

namespace mirvex::testing {

// A record text with both its plain lines and its RTF, from UTF-8.
inline void SetRichText(TRTFText& text, const QString& utf8) {
    QTextDocument doc;
    doc.setPlainText(utf8);
    richtext::StoreRichText(text, doc);
}

// A press and release of the left button on a frame's text, as a user
// clicks it: the input goes to the cover over the text.
inline void ClickFrame(ui::TfrTextWithAttaches* frame) {
    QTest::mouseClick(frame->Cover, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// Steps run one after another from fresh timers, so that a step may open a
// modal dialog and the next step then runs inside that dialog's loop. A
// step runs once its condition holds; a step that waits too long fails the
// scenario, which then ends every open dialog so that the test unwinds.
class TScenario {
public:
    using TCondition = std::function<bool()>;
    using TAction = std::function<void()>;

    TScenario& Step(std::string name, TCondition ready, TAction act) {
        m_steps.push_back({std::move(name), std::move(ready), std::move(act)});
        return *this;
    }
    void Start() {
        m_clock.start();
        Schedule();
    }
    bool Done() const { return m_next >= m_steps.size(); }
    const std::string& Failure() const { return m_failure; }
    // How long the scenario may wait for one step, in milliseconds.
    int StepTimeoutMs = 8000;

    // The dialog on top, if it is of type T.
    template <typename T>
    static T* Modal() {
        return dynamic_cast<T*>(QApplication::activeModalWidget());
    }

private:
    struct TStep {
        std::string Name;
        TCondition Ready;
        TAction Act;
    };
    // Pending polls die with the scenario.
    void Schedule() { QTimer::singleShot(5, &m_context, [this] { Poll(); }); }
    void Poll() {
        if (!m_failure.empty()) {
            Unwind();
            return;
        }
        if (Done()) return;
        TStep& step = m_steps[m_next];
        if (!step.Ready()) {
            if (m_clock.elapsed() > StepTimeoutMs) {
                m_failure = "step \"" + step.Name + "\" did not become ready";
                Unwind();
                return;
            }
            Schedule();
            return;
        }
        ++m_next;
        m_clock.restart();
        Schedule();  // the next step may have to run inside a dialog this one opens
        step.Act();
    }
    // Ends every open modal window, repeatedly, until none is left.
    void Unwind() {
        QWidget* top = QApplication::activeModalWidget();
        if (!top) return;
        if (auto* choice = dynamic_cast<ui::TfChoice*>(top)) {
            choice->rbExit->setChecked(true);
            choice->accept();
        } else if (auto* stacked = dynamic_cast<ui::TStackedModalForm*>(top)) {
            stacked->SetModalResult(ui::mrAbort);
        } else if (auto* dialog = dynamic_cast<QDialog*>(top)) {
            dialog->done(0);
        } else {
            top->close();
        }
        QTimer::singleShot(5, &m_context, [this] { Unwind(); });
    }

    std::vector<TStep> m_steps;
    std::size_t m_next = 0;
    std::string m_failure;
    QElapsedTimer m_clock;
    QObject m_context;
};

}  // namespace mirvex::testing
