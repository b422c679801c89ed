// The parts registerUserInterface puts together.
#pragma once

#include "bsl/lang/interpreter.h"

namespace bsl::ui {

// Вопрос, Предупреждение, Состояние, the input boxes, their asynchronous
// forms and the enumerations they take.
void registerDialogFunctions(Interpreter& in);
// The 7.7 dialogs: Сообщить with its marker, Предупреждение, Вопрос with a
// string or a numeric mode, Состояние, ВвестиСтроку/Число/Дату and
// ВвестиПериод, each answering 1/0 (-1 when the time ran out).
void registerDialogFunctions77(Interpreter& in);
// НастройкаПериода, СтандартныйПериод, ДиалогРедактированияСтандартногоПериода.
void registerPeriodObjects(Interpreter& in);

// Whether the interpreter's generation has the global name (Russian).
bool generationHas(Interpreter& in, const char* nameRu);

} // namespace bsl::ui
