// The compiled form of a module: a tree of expression and statement nodes
// whose names are already resolved to slots, methods and built-ins.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "bsl/lang/interpreter.h"
#include "bsl/lang/module.h"

namespace bsl {

struct Frame {
    Interpreter& in;
    ModuleInstance& instance;
    Value* locals;
    int line = 0;
    Value result;
    int gotoLabel = 0; // the label a Перейти is looking for
};

struct Expr {
    int line = 0;
    virtual ~Expr() = default;
    virtual Value eval(Frame& f) const = 0;
    // The storage of a variable, so it can be assigned or passed by reference.
    virtual Value* slot(Frame&) const { return nullptr; }
};
using ExprPtr = std::unique_ptr<Expr>;

enum class Flow { Normal, Break, Continue, Return, Goto };

struct Stmt {
    int line = 0;
    virtual ~Stmt() = default;
    virtual Flow exec(Frame& f) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

Flow execBlock(const Block& block, Frame& f);

struct Param {
    Str name;
    bool byValue = false;
    bool hasDefault = false;
    Value defaultValue;
};

struct Method {
    Str name;
    bool isFunction = false;
    bool exported = false;
    std::vector<Str> directives; // &НаКлиенте etc., as written
    bool remote = false;         // the body is on the other side of a split module
    bool withContext = true;     // sees the module's contexts and variables
    std::vector<Param> params;
    std::vector<Str> localNames; // params first
    Block body;
    int line = 0;
};

// Runs a module method with arguments already evaluated; `given` marks the
// arguments written at the call (a skipped one takes the default value).
Value invokeMethod(Interpreter& in, ModuleInstance& instance, const Method& m, Value* args,
                   const bool* given, size_t count);

// ---- nodes -------------------------------------------------------------

struct ConstExpr : Expr {
    Value value;
    Value eval(Frame&) const override { return value; }
};

struct LocalExpr : Expr {
    int index = 0;
    Value eval(Frame& f) const override { return f.locals[index]; }
    Value* slot(Frame& f) const override { return &f.locals[index]; }
};

struct ModuleVarExpr : Expr {
    int index = 0;
    Value eval(Frame& f) const override;
    Value* slot(Frame& f) const override;
};

// A property of the instance's context object number `context`.
struct ContextPropertyExpr : Expr {
    size_t context = 0;
    Str folded, shown;
    Value eval(Frame& f) const override;
};

struct GlobalPropertyExpr : Expr {
    const GlobalProperty* property = nullptr;
    Value eval(Frame& f) const override;
};

struct PropertyExpr : Expr {
    ExprPtr object;
    Str folded, shown;
    mutable const ClassInfo* cachedClass = nullptr;
    mutable int cachedIndex = -1;
    Value eval(Frame& f) const override;
};

struct IndexExpr : Expr {
    ExprPtr object, key;
    Value eval(Frame& f) const override;
};

enum class BinaryOp { Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Gt, Le, Ge };

struct BinaryExpr : Expr {
    BinaryOp op = BinaryOp::Add;
    ExprPtr left, right;
    Value eval(Frame& f) const override;
};

struct AndExpr : Expr {
    ExprPtr left, right;
    Value eval(Frame& f) const override;
};

struct OrExpr : Expr {
    ExprPtr left, right;
    Value eval(Frame& f) const override;
};

struct NotExpr : Expr {
    ExprPtr operand;
    Value eval(Frame& f) const override;
};

struct NegateExpr : Expr {
    ExprPtr operand;
    bool plus = false; // unary plus: only converts to a number
    Value eval(Frame& f) const override;
};

struct TernaryExpr : Expr {
    ExprPtr condition, whenTrue, whenFalse;
    Value eval(Frame& f) const override;
};

// Arguments as written; a null entry is a skipped argument (F(1, , 3)).
struct ArgList {
    std::vector<ExprPtr> items;
};

struct UserCallExpr : Expr {
    Str name; // as written, for the link step
    const Method* method = nullptr;
    ArgList args;
    Value eval(Frame& f) const override;
};

struct BuiltinCallExpr : Expr {
    const GlobalFunction* function = nullptr;
    ArgList args;
    Value eval(Frame& f) const override;
};

struct MethodCallExpr : Expr {
    ExprPtr object; // null: a method of the instance's context object number `context`
    size_t context = 0;
    Str folded, shown;
    ArgList args;
    bool asFunction = true;
    mutable const ClassInfo* cachedClass = nullptr;
    mutable int cachedIndex = -1;
    Value eval(Frame& f) const override;
};

// Контекст: the running module as a value (ModuleContext).
struct ModuleContextExpr : Expr {
    Value eval(Frame& f) const override;
};

// The type is looked up when the expression runs, so a type registered
// after the module was compiled can be made; Новый Тип keeps its look-up
// until the global context changes.
struct NewExpr : Expr {
    Str typeName, folded;                // Новый Тип(...)
    ExprPtr typeNameExpr, argsArrayExpr; // Новый("Тип", Параметры)
    ArgList args;
    mutable const Constructor* cachedConstructor = nullptr;
    mutable uint64_t cachedVersion = 0; // the global context's version at the look-up
    Value eval(Frame& f) const override;
};

// ---- statements --------------------------------------------------------

struct ExprStmt : Stmt {
    ExprPtr expr;
    Flow exec(Frame& f) const override;
};

struct AssignSlotStmt : Stmt {
    ExprPtr target; // has slot()
    ExprPtr value;
    Flow exec(Frame& f) const override;
};

// X = X + a + b ... for a variable X: a string grows in place when nobody
// shares it. The pieces are evaluated first, so they see X as it was.
struct AppendStmt : Stmt {
    ExprPtr target;
    std::vector<ExprPtr> tails;
    Flow exec(Frame& f) const override;
};

struct AssignPropertyStmt : Stmt {
    ExprPtr object;
    Str folded, shown;
    ExprPtr value;
    mutable const ClassInfo* cachedClass = nullptr;
    mutable int cachedIndex = -1;
    Flow exec(Frame& f) const override;
};

struct AssignContextPropertyStmt : Stmt {
    size_t context = 0;
    Str folded, shown;
    ExprPtr value;
    Flow exec(Frame& f) const override;
};

struct AssignIndexStmt : Stmt {
    ExprPtr object, key, value;
    Flow exec(Frame& f) const override;
};

struct IfStmt : Stmt {
    std::vector<std::pair<ExprPtr, Block>> branches;
    Block otherwise;
    Flow exec(Frame& f) const override;
};

struct WhileStmt : Stmt {
    ExprPtr condition;
    Block body;
    Flow exec(Frame& f) const override;
};

struct ForStmt : Stmt {
    ExprPtr variable; // has slot()
    ExprPtr from, to;
    Block body;
    Flow exec(Frame& f) const override;
};

struct ForEachStmt : Stmt {
    ExprPtr variable;
    ExprPtr collection;
    Block body;
    Flow exec(Frame& f) const override;
};

struct TryStmt : Stmt {
    Block body, handler;
    Flow exec(Frame& f) const override;
};

struct RaiseStmt : Stmt {
    ExprPtr message; // null: re-raise the error being handled
    Flow exec(Frame& f) const override;
};

struct ReturnStmt : Stmt {
    ExprPtr value;
    Flow exec(Frame& f) const override;
};

// ~Метка: does nothing; a block looking for it goes on from here.
struct LabelStmt : Stmt {
    int id = 0;
    Flow exec(Frame&) const override { return Flow::Normal; }
};

// Перейти ~Метка: each enclosing block looks for the label among its own
// statements until one has it (the parser made sure one does).
struct GotoStmt : Stmt {
    int label = 0;
    Flow exec(Frame& f) const override {
        f.gotoLabel = label;
        return Flow::Goto;
    }
};

struct BreakStmt : Stmt {
    Flow exec(Frame&) const override { return Flow::Break; }
};

struct ContinueStmt : Stmt {
    Flow exec(Frame&) const override { return Flow::Continue; }
};

} // namespace bsl
