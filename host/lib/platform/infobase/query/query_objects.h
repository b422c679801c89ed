// What scripts see of the query language: Запрос, РезультатЗапроса,
// ВыборкаИзРезультатаЗапроса and the result's columns.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase {

// Новый Запрос / Новый Запрос(Текст) over the given infobase, and the types of
// its results for Тип("...").
void registerQuery(bsl::Interpreter& in, std::shared_ptr<Infobase> infobase);

} // namespace bsl::infobase
