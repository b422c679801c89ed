// The dialogs the person answers: questions, warnings, lists, input boxes and
// the period dialog. Global functions (Вопрос, ВвестиСтроку...), value-list
// methods and the forms layer's form methods all come here. Each dialog
// records what the person saw in the session's Transcript (when there is
// one), takes the answer from the session's ScriptedUser and ends the run
// with a SessionError when the answer does not fit (docs/session.md).
//
// Dialogs exist on the client only: with ExecutionSide on the server every
// dialog raises the script error the platform gives for a method the server
// context does not have. Warnings and state texts take no answer.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bsl/lang/interpreter.h"

namespace bsl::ui {

// One entry of a list or menu the person picks from.
struct ChoiceItem {
    Value value;
    Str presentation;
};

struct Period {
    DateTime begin, end;
};

// Which parts of a date an input asks for (ЧастиДаты).
enum class DateParts { Date, Time, DateTime };

class Dialogs {
public:
    explicit Dialogs(Interpreter& in) : in_(in) {}

    // `name` is the dialog as scripts call it ("Вопрос", "ПоказатьВопрос"...):
    // the error on the server names it.
    // Вопрос: `buttons` are the captions shown; the index of the one pressed,
    // none when the timeout ran out (answer {"timeout": true}, only with a
    // timeout). A {"cancel": true} answer presses "Отмена" when there is one.
    std::optional<size_t> question(const Str& name, const Str& text,
                                   const std::vector<Str>& buttons,
                                   std::optional<size_t> defaultButton, int timeoutSeconds,
                                   const std::optional<Str>& title);
    // Предупреждение: shown and closed; takes no answer.
    void warning(const Str& name, const Str& text, int timeoutSeconds,
                 const std::optional<Str>& title);
    // `dialog` is the transcript's name ("ВыбратьЭлемент", "ВыбратьИзСписка",
    // "ПоказатьВыборЭлемента"...). The index picked, none when cancelled.
    std::optional<size_t> chooseFromList(const Str& dialog, const Str& title,
                                         const std::vector<ChoiceItem>& items,
                                         std::optional<size_t> initial);
    // A pop-up menu ("ВыбратьИзМеню", "ПоказатьВыборИзМеню").
    std::optional<size_t> chooseFromMenu(const Str& dialog, const Str& title,
                                         const std::vector<ChoiceItem>& items,
                                         std::optional<size_t> initial);
    // Input boxes ("ВвестиСтроку"/"ПоказатьВводСтроки"...): the value entered,
    // none when cancelled. `length` 0 is unlimited; an answer longer, or a
    // number with more digits than `length`/`precision` allow, is refused.
    std::optional<Str> inputString(const Str& dialog, const Str& title, const Str& initial,
                                   int length, bool multiline);
    std::optional<Decimal> inputNumber(const Str& dialog, const Str& title, const Decimal& initial,
                                       int length, int precision);
    std::optional<DateTime> inputDate(const Str& dialog, const Str& title, DateTime initial,
                                      DateParts parts);
    // The period dialog ("НастройкаПериода", "ДиалогРедактированияСтандартногоПериода"):
    // none when cancelled; an end before the begin is refused.
    std::optional<Period> period(const Str& dialog, DateTime begin, DateTime end);
    // Состояние: the status bar text; an empty text clears it.
    void state(const Str& text);
    // Сообщить: one line of the message window; 7.7 shows it with a marker
    // ("I", "!", "!!", "!!!", ".", " "), kept in the event when given.
    void message(const Str& text, const std::optional<Str>& marker = std::nullopt);

    // Raises the server-side error for `name` when running on the server.
    void requireClient(const Str& name) const;

private:
    nlohmann::json ask(nlohmann::json dialog);
    void record(nlohmann::json event);
    std::optional<size_t> choose(nlohmann::json dialog, const std::vector<ChoiceItem>& items);

    Interpreter& in_;
};

// The date form of transcripts and answers: "YYYY-MM-DDTHH:MM:SS".
std::string dateToJson(DateTime d);
std::optional<DateTime> dateFromJson(const nlohmann::json& j);

} // namespace bsl::ui
