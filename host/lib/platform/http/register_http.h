// The HTTP service's one registration entry.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/http/trust_store.h"

namespace bsl::http {

// HTTPСоединение, ИнтернетПрокси, and by generation ЗащищенноеСоединениеOpenSSL
// with its certificate files, HTTPЗапрос and HTTPОтвет. `store` becomes the
// session's TrustStore service; without one, servers are checked against the
// system's authorities alone.
void registerHttp(Interpreter& in, std::shared_ptr<TrustStore> store = nullptr);

} // namespace bsl::http
