// A scripted answerer for the window's questions: keys and file names come from a
// queue, every question is recorded with the window's state at the moment it was asked.
// Nothing is shown and nothing waits, so a command runs straight through.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Unit1.h"
#include "guard.h"
#include "questions.h"
#include "statusbar.h"

namespace window_test {

class ScriptedQuestions : public Questions {
public:
    // One question as it was asked.
    struct Asked {
        QString kind;  // "key", "open", "save", "information" or "error"
        QString text;  // the prompt, or the text its box shows; empty for a file choice
        QString status;
        bool busyImage = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;  // the window's, not the editor's
        QStringList notes;                         // what `note` returned
    };

    explicit ScriptedQuestions(TForm1* form) : form_(form) {}

    // Answers for the keys and file choices, in the order they are asked; nothing
    // cancels. With none left, a question is cancelled.
    std::deque<std::optional<QString>> answers;
    // Anything more a test wants to know at each question, such as the files on disk.
    std::function<QStringList()> note;
    std::vector<Asked> asked;

    // The kinds asked so far, "key information" and the like.
    [[nodiscard]] QString Kinds() const {
        QStringList kinds;
        for (const Asked& a : asked) kinds << a.kind;
        return kinds.join(u' ');
    }

    std::optional<QString> AskKey(const QString& prompt) override {
        Record("key", prompt);
        return Next();
    }
    std::optional<QString> ChooseFile(FileUse use) override {
        Record(use == FileUse::kOpen ? "open" : "save", QString());
        return Next();
    }
    void ShowInformation(const QString& text) override { Record("information", text); }
    void ShowError(const QString& message) override { Record("error", ErrorBoxText(message)); }

private:
    void Record(const char* kind, const QString& text) {
        Asked a;
        a.kind = QString::fromLatin1(kind);
        a.text = text;
        a.status = form_->StatusText();
        if (auto* bar = form_->findChild<StatusBar*>()) a.busyImage = bar->busyImageShown();
        a.cursor = form_->cursor().shape();
        if (note) a.notes = note();
        asked.push_back(a);
    }
    std::optional<QString> Next() {
        if (answers.empty()) return std::nullopt;
        const bool given = answers.front().has_value();
        QString text = answers.front().value_or(QString());
        answers.pop_front();
        if (!given) return std::nullopt;
        return text;
    }

    TForm1* form_;
};

// Gives the window a scripted answerer and returns it; the window owns it.
inline ScriptedQuestions* Script(TForm1& form) {
    auto questions = std::make_unique<ScriptedQuestions>(&form);
    ScriptedQuestions* script = questions.get();
    form.SetQuestions(std::move(questions));
    return script;
}

}  // namespace window_test
