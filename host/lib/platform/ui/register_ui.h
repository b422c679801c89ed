// The person's side of a session, registered with an interpreter: the
// message window and the dialogs recorded in the session's Transcript,
// answers from its ScriptedUser, colours, notifications, the execution side.
#pragma once

#include <memory>
#include <unordered_set>

#include "bsl/lang/interpreter.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/transcript.h"

namespace bsl::ui {

// Provides the services (Transcript and ScriptedUser as given, or empty ones
// when null; Notifications; ExecutionSide; a UserInterface that records
// messages and dialogs) and registers the global functions and types:
// Сообщить (recorded), Состояние, Предупреждение, Вопрос, ВвестиСтроку,
// ВвестиЧисло, ВвестиДату, РежимДиалогаВопрос, КодВозвратаДиалога,
// ЧастиДаты, НастройкаПериода, СтандартныйПериод, Цвет, WebЦвета...; on 8.3
// also the asynchronous ones (ПоказатьВопрос, ОписаниеОповещения...).
void registerUserInterface(Interpreter& in, std::shared_ptr<Transcript> transcript = {},
                           std::shared_ptr<ScriptedUser> user = {});

// The global names (folded, both languages) only the client has: the
// dialogs and the period dialogs' types. A module compiled for the server
// hides them (CompileOptions::hiddenGlobals), so naming one there is the
// compile error the platform gives.
const std::unordered_set<Str>& clientOnlyGlobals();

} // namespace bsl::ui
