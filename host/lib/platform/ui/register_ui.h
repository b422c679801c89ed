// The person's side of a session, registered with an interpreter: the
// message window and the dialogs recorded in the session's Transcript,
// answers from its ScriptedUser, colours, notifications, the execution side.
#pragma once

#include <memory>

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

} // namespace bsl::ui
