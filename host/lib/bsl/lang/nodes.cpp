#include "bsl/lang/nodes.h"

#include <new>
#include <stdexcept>

#include "bsl/core/conversions.h"
#include "bsl/lang/internal.h"
#include "bsl/lang/module_context.h"

namespace bsl {
namespace {

// Arguments evaluated for one call; small lists stay on the stack.
class EvaluatedArgs {
public:
    EvaluatedArgs(const ArgList& list, Frame& f) : n_(list.items.size()) {
        if (n_ > kInline) {
            heap_.resize(n_);
            heapGiven_.reset(new bool[n_]);
            values_ = heap_.data();
            given_ = heapGiven_.get();
        }
        for (size_t i = 0; i < n_; ++i) {
            const ExprPtr& e = list.items[i];
            given_[i] = e != nullptr;
            if (e) values_[i] = e->eval(f);
        }
    }
    EvaluatedArgs(const EvaluatedArgs&) = delete;
    EvaluatedArgs& operator=(const EvaluatedArgs&) = delete;

    Value* values() { return values_; }
    const bool* given() const { return given_; }
    size_t size() const { return n_; }
    Args args() { return Args(values_, n_); }

    // Hands changed arguments back to the caller's variables.
    void writeBack(const ArgList& list, Frame& f, uint32_t mask) {
        for (size_t i = 0; i < n_ && i < 32; ++i) {
            if (!(mask & (1u << i)) || !list.items[i]) continue;
            if (Value* s = list.items[i]->slot(f)) *s = std::move(values_[i]);
        }
    }

private:
    static constexpr size_t kInline = 8;
    size_t n_;
    Value inline_[kInline];
    bool inlineGiven_[kInline] = {};
    std::vector<Value> heap_;
    std::unique_ptr<bool[]> heapGiven_;
    Value* values_ = inline_;
    bool* given_ = inlineGiven_;
};

uint32_t byRefMask(const Method& m) {
    uint32_t mask = 0;
    for (size_t i = 0; i < m.params.size() && i < 32; ++i)
        if (!m.params[i].byValue) mask |= 1u << i;
    return mask;
}

[[noreturn]] void notAnObject(const Str& name) {
    raise(u("Значение не является значением объектного типа (") + name + U")");
}

void checkArgCount(size_t given, int minArgs, int maxArgs) {
    if (static_cast<int>(given) > maxArgs) raise("Слишком много фактических параметров");
    if (static_cast<int>(given) < minArgs) raise("Недостаточно фактических параметров");
}

class DepthGuard {
public:
    DepthGuard(Interpreter& in) : depth_(in.internal().depth) {
        if (++depth_ > in.settings().maxCallDepth) {
            --depth_;
            raise("Переполнение стека встроенного языка на сервере");
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

class HandlingGuard {
public:
    HandlingGuard(Interpreter& in, const ScriptError& e) : list_(in.internal().handling) {
        list_.push_back(e);
    }
    ~HandlingGuard() { list_.pop_back(); }
    HandlingGuard(const HandlingGuard&) = delete;
    HandlingGuard& operator=(const HandlingGuard&) = delete;

private:
    std::vector<ScriptError>& list_;
};

} // namespace

namespace {

size_t labelIndex(const Block& block, int label) {
    for (size_t i = 0; i < block.size(); ++i)
        if (auto* l = dynamic_cast<const LabelStmt*>(block[i].get()); l && l->id == label) return i;
    return block.size();
}

} // namespace

Flow execBlock(const Block& block, Frame& f) {
    for (size_t i = 0; i < block.size(); ++i) {
        const StmtPtr& s = block[i];
        f.line = s->line;
        Flow flow;
        // Memory that runs out inside a statement is that statement's error,
        // which Попытка catches like any other.
        try {
            flow = s->exec(f);
        } catch (const std::bad_alloc&) {
            raiseOutOfMemory();
        } catch (const std::length_error&) {
            raiseOutOfMemory();
        }
        if (flow == Flow::Goto) {
            size_t at = labelIndex(block, f.gotoLabel);
            if (at == block.size()) return flow; // an enclosing block has it
            i = at;
            continue;
        }
        if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
}

Value invokeMethod(Interpreter& in, ModuleInstance& instance, const Method& m, Value* args,
                   const bool* given, size_t count) {
    if (count > m.params.size()) raise("Слишком много фактических параметров");
    DepthGuard depth(in);
    const size_t n = m.localNames.size();
    constexpr size_t kInline = 12;
    Value inlineLocals[kInline];
    std::unique_ptr<Value[]> heap;
    Value* locals = inlineLocals;
    if (n > kInline) {
        heap.reset(new Value[n]);
        locals = heap.get();
    }
    for (size_t i = 0; i < m.params.size(); ++i) {
        const Param& p = m.params[i];
        if (i < count && given[i]) {
            locals[i] = args[i];
        } else if (p.hasDefault) {
            locals[i] = p.defaultValue;
        } else if (i >= count) {
            raise("Недостаточно фактических параметров");
        }
    }
    Frame frame{in, instance, locals, m.line, Value()};
    RunningMethod running{&instance, &m, locals, in.internal().running};
    in.internal().running = &running;
    struct Restore {
        Interpreter& in;
        RunningMethod* caller;
        ~Restore() { in.internal().running = caller; }
    } restore{in, running.caller};
    try {
        execBlock(m.body, frame);
    } catch (ScriptError& e) {
        if (!e.located()) e.locate(instance.module().name, frame.line);
        throw;
    }
    for (size_t i = 0; i < count && i < m.params.size(); ++i)
        if (!m.params[i].byValue) args[i] = std::move(locals[i]);
    return std::move(frame.result);
}

Value ModuleVarExpr::eval(Frame& f) const {
    return f.instance.variable(static_cast<size_t>(index));
}
Value* ModuleVarExpr::slot(Frame& f) const {
    return &f.instance.variable(static_cast<size_t>(index));
}

Value ContextPropertyExpr::eval(Frame& f) const {
    return getProperty(f.instance.context(context), folded, shown);
}

Value GlobalPropertyExpr::eval(Frame& f) const {
    return property->get(f.in);
}

Value PropertyExpr::eval(Frame& f) const {
    Value v = object->eval(f);
    if (!v.isObject()) notAnObject(shown);
    Object& o = *v.asObject();
    const ClassInfo& ci = o.classInfo();
    if (&ci != cachedClass) {
        cachedClass = &ci;
        cachedIndex = ci.findProperty(folded, f.in.generation());
    }
    if (cachedIndex >= 0) return ci.propertyAt(cachedIndex).get(o);
    Value out;
    if (o.getDynamicAsWritten(folded, shown, out)) return out;
    raise(u("Поле объекта не обнаружено (") + shown + U")");
}

Value IndexExpr::eval(Frame& f) const {
    Value v = object->eval(f);
    Value k = key->eval(f);
    if (!v.isObject()) raise("Получение элемента по индексу для значения не используется");
    return v.asObject()->getIndexed(k);
}

Value BinaryExpr::eval(Frame& f) const {
    Value a = left->eval(f);
    Value b = right->eval(f);
    switch (op) {
    case BinaryOp::Add:
        if (a.isNumber() && b.isNumber()) return Value::number(a.asNumber() + b.asNumber());
        if (a.isString())
            f.in.checkSize(a.asString().size() + (b.isString() ? b.asString().size() : 0));
        return f.in.values().add(a, b);
    case BinaryOp::Sub:
        if (a.isNumber() && b.isNumber()) return Value::number(a.asNumber() - b.asNumber());
        return f.in.values().subtract(a, b);
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod: {
        auto apply = [this](const Value& x, const Value& y) {
            return op == BinaryOp::Mul   ? multiply(x, y)
                   : op == BinaryOp::Div ? divide(x, y)
                                         : modulo(x, y);
        };
        if (a.isNumber() && b.isNumber()) return apply(a, b);
        // operands as the dialect reads them as numbers
        const ValueRules& r = f.in.values();
        return apply(Value::number(r.toNumber(a)), Value::number(r.toNumber(b)));
    }
    case BinaryOp::Eq:
        return f.in.values().truth(valuesEqual(a, b));
    case BinaryOp::Ne:
        return f.in.values().truth(!valuesEqual(a, b));
    case BinaryOp::Lt:
        return f.in.values().truth(compareValues(a, b) < 0);
    case BinaryOp::Gt:
        return f.in.values().truth(compareValues(a, b) > 0);
    case BinaryOp::Le:
        return f.in.values().truth(compareValues(a, b) <= 0);
    case BinaryOp::Ge:
        return f.in.values().truth(compareValues(a, b) >= 0);
    }
    return Value();
}

Value AndExpr::eval(Frame& f) const {
    const ValueRules& r = f.in.values();
    if (!r.condition(left->eval(f))) return r.truth(false);
    return r.truth(r.condition(right->eval(f)));
}

Value OrExpr::eval(Frame& f) const {
    const ValueRules& r = f.in.values();
    if (r.condition(left->eval(f))) return r.truth(true);
    return r.truth(r.condition(right->eval(f)));
}

Value NotExpr::eval(Frame& f) const {
    const ValueRules& r = f.in.values();
    return r.truth(!r.condition(operand->eval(f)));
}

Value NegateExpr::eval(Frame& f) const {
    Decimal d = f.in.values().toNumber(operand->eval(f));
    return Value::number(plus ? d : -d);
}

Value TernaryExpr::eval(Frame& f) const {
    return f.in.values().condition(condition->eval(f)) ? whenTrue->eval(f) : whenFalse->eval(f);
}

Value UserCallExpr::eval(Frame& f) const {
    EvaluatedArgs a(args, f);
    if (method->remote) {
        // The other side gets the whole argument list: skipped ones as their defaults.
        std::vector<Value> passed(method->params.size());
        for (size_t i = 0; i < passed.size(); ++i)
            passed[i] =
                i < a.size() && a.given()[i] ? a.values()[i] : method->params[i].defaultValue;
        Value r = f.instance.callRemote(method->name, passed);
        for (size_t i = 0; i < a.size(); ++i)
            a.values()[i] = std::move(passed[i]);
        a.writeBack(args, f, byRefMask(*method));
        return r;
    }
    Value r = invokeMethod(f.in, f.instance, *method, a.values(), a.given(), a.size());
    a.writeBack(args, f, byRefMask(*method));
    return r;
}

Value BuiltinCallExpr::eval(Frame& f) const {
    EvaluatedArgs a(args, f);
    Value r = function->call(f.in, a.args());
    if (function->outArgs) a.writeBack(args, f, function->outArgs);
    return r;
}

Value MethodCallExpr::eval(Frame& f) const {
    Value holder;
    Object* obj;
    if (object) {
        holder = object->eval(f);
        if (!holder.isObject()) notAnObject(shown);
        obj = holder.asObject().get();
    } else {
        obj = f.instance.context(context).get();
    }
    const ClassInfo& ci = obj->classInfo();
    if (&ci != cachedClass) {
        cachedClass = &ci;
        cachedIndex = ci.findMethod(folded, f.in.generation());
    }
    const MethodDef* found = cachedIndex >= 0 ? &ci.methodAt(cachedIndex)
                                              : obj->findDynamicMethodAsWritten(folded, shown);
    if (!found) raise(u("Метод объекта не обнаружен (") + shown + U")");
    const MethodDef& m = *found;
    if (asFunction && !m.returnsValue)
        raise(u("Использование процедуры в качестве функции (") + shown + U")");
    checkArgCount(args.items.size(), m.minArgs, m.mostArgs(f.in.generation()));
    EvaluatedArgs a(args, f);
    Value r = m.call(*obj, f.in, a.args());
    if (m.outArgs) a.writeBack(args, f, m.outArgs);
    return r;
}

Value ModuleContextExpr::eval(Frame& f) const {
    return Value::object(std::make_shared<ModuleContext>(f.instance.shared_from_this()));
}

Value NewExpr::eval(Frame& f) const {
    if (typeNameExpr) {
        Str name = presentation(typeNameExpr->eval(f));
        Str key = foldName(name);
        const Constructor* make =
            f.instance.module().hidesGlobal(key) ? nullptr : f.in.globals().findConstructor(key);
        if (!make) raise(u("Тип не определен (") + name + U")");
        std::vector<Value> params;
        if (argsArrayExpr) {
            Value arr = argsArrayExpr->eval(f);
            if (arr.isObject()) {
                auto it = arr.asObject()->iterate();
                Value item;
                while (it->next(item))
                    params.push_back(item);
            } else if (!arr.isUndefined()) {
                raise("Неверный тип параметра конструктора");
            }
        }
        return (*make)(f.in, Args(params.data(), params.size()));
    }
    const GlobalContext& globals = f.in.globals();
    if (cachedVersion != globals.version()) {
        cachedConstructor =
            f.instance.module().hidesGlobal(folded) ? nullptr : globals.findConstructor(folded);
        cachedVersion = globals.version();
    }
    if (!cachedConstructor) raise(u("Тип не определен (") + typeName + U")");
    EvaluatedArgs a(args, f);
    return (*cachedConstructor)(f.in, a.args());
}

Flow ExprStmt::exec(Frame& f) const {
    expr->eval(f);
    return Flow::Normal;
}

Flow AssignSlotStmt::exec(Frame& f) const {
    Value v = value->eval(f);
    *target->slot(f) = std::move(v);
    return Flow::Normal;
}

Flow AppendStmt::exec(Frame& f) const {
    Value inlinePieces[4];
    std::vector<Value> heapPieces;
    Value* pieces = inlinePieces;
    if (tails.size() > 4) {
        heapPieces.resize(tails.size());
        pieces = heapPieces.data();
    }
    for (size_t i = 0; i < tails.size(); ++i)
        pieces[i] = tails[i]->eval(f);
    Value* s = target->slot(f);
    for (size_t i = 0; i < tails.size(); ++i) {
        const Value& t = pieces[i];
        if (!s->isString()) {
            *s = f.in.values().add(*s, t);
            continue;
        }
        if (t.isString()) {
            f.in.checkSize(s->asString().size() + t.asString().size());
            if (!s->appendInPlace(t.asString())) *s = Value::string(s->asString() + t.asString());
        } else {
            Str text = f.in.values().presentation(t);
            f.in.checkSize(s->asString().size() + text.size());
            if (!s->appendInPlace(text)) *s = Value::string(s->asString() + text);
        }
    }
    return Flow::Normal;
}

Flow AssignPropertyStmt::exec(Frame& f) const {
    Value holder = object->eval(f);
    if (!holder.isObject()) notAnObject(shown);
    Value v = value->eval(f);
    Object& o = *holder.asObject();
    const ClassInfo& ci = o.classInfo();
    if (&ci != cachedClass) {
        cachedClass = &ci;
        cachedIndex = ci.findProperty(folded, f.in.generation());
    }
    if (cachedIndex >= 0) {
        const PropertyDef& p = ci.propertyAt(cachedIndex);
        if (!p.set) raise(u("Поле объекта недоступно для записи (") + shown + U")");
        p.set(o, v);
        return Flow::Normal;
    }
    if (o.setDynamicAsWritten(folded, shown, v)) return Flow::Normal;
    raise(u("Поле объекта не обнаружено (") + shown + U")");
}

Flow AssignContextPropertyStmt::exec(Frame& f) const {
    setProperty(f.instance.context(context), folded, shown, value->eval(f));
    return Flow::Normal;
}

Flow AssignIndexStmt::exec(Frame& f) const {
    Value holder = object->eval(f);
    Value k = key->eval(f);
    Value v = value->eval(f);
    if (!holder.isObject())
        raise("Установка значения элемента по индексу для значения не используется");
    holder.asObject()->setIndexed(k, v);
    return Flow::Normal;
}

Flow IfStmt::exec(Frame& f) const {
    for (const auto& [cond, block] : branches) {
        f.line = cond->line;
        if (f.in.values().condition(cond->eval(f))) return execBlock(block, f);
    }
    return execBlock(otherwise, f);
}

Flow WhileStmt::exec(Frame& f) const {
    for (;;) {
        f.line = line;
        if (!f.in.values().condition(condition->eval(f))) return Flow::Normal;
        Flow flow = execBlock(body, f);
        if (flow == Flow::Break) return Flow::Normal;
        if (flow == Flow::Return || flow == Flow::Goto) return flow;
    }
}

Flow ForStmt::exec(Frame& f) const {
    Decimal start = f.in.values().toNumber(from->eval(f));
    Decimal end = f.in.values().toNumber(to->eval(f));
    *variable->slot(f) = Value::number(start);
    for (;;) {
        f.line = line;
        Value* v = variable->slot(f);
        Decimal current = f.in.values().toNumber(*v);
        if (current.compare(end) > 0) return Flow::Normal;
        Flow flow = execBlock(body, f);
        if (flow == Flow::Break) return Flow::Normal;
        if (flow == Flow::Return || flow == Flow::Goto) return flow;
        v = variable->slot(f);
        *v = Value::number(f.in.values().toNumber(*v) + Decimal(1));
    }
}

Flow ForEachStmt::exec(Frame& f) const {
    Value c = collection->eval(f);
    if (!c.isObject()) raise("Итератор для значения не определен");
    std::unique_ptr<Iterator> it = c.asObject()->iterate();
    Value item;
    for (;;) {
        f.line = line;
        if (!it->next(item)) return Flow::Normal;
        *variable->slot(f) = item;
        Flow flow = execBlock(body, f);
        if (flow == Flow::Break) return Flow::Normal;
        if (flow == Flow::Return || flow == Flow::Goto) return flow;
    }
}

Flow TryStmt::exec(Frame& f) const {
    try {
        return execBlock(body, f);
    } catch (ScriptError& e) {
        if (!e.located()) e.locate(f.instance.module().name, f.line);
        HandlingGuard guard(f.in, e);
        return execBlock(handler, f);
    }
}

Flow RaiseStmt::exec(Frame& f) const {
    if (message) throw ScriptError(f.in.values().presentation(message->eval(f)));
    const ScriptError* current = f.in.currentError();
    if (!current) raise("Не задан текст исключения");
    throw ScriptError(*current);
}

Flow ReturnStmt::exec(Frame& f) const {
    if (value) f.result = value->eval(f);
    return Flow::Return;
}

} // namespace bsl
