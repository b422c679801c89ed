#include "vk_object.h"

#include "failure.h"
#include "ole/bstr.h"
#include "param_convert.h"
#include "platform/platform.h"
#include "text/utf.h"

#include <exception>
#include <new>

namespace nomvex {

const std::array<T_vk_object::Handler, 5> T_vk_object::properties = {
    &T_vk_object::prop1, &T_vk_object::prop2, &T_vk_object::prop3, &T_vk_object::prop4,
    &T_vk_object::prop5};

const std::array<T_vk_object::Handler, 11> T_vk_object::methods = {
    &T_vk_object::meth1, &T_vk_object::meth2,  &T_vk_object::meth3, &T_vk_object::meth4,
    &T_vk_object::meth5, &T_vk_object::meth6,  &T_vk_object::meth7, &T_vk_object::meth8,
    &T_vk_object::meth9, &T_vk_object::meth10, &T_vk_object::meth11};

namespace {

// The gateway's password, as an element or an attribute.
constexpr std::u16string_view kPassword = u"password";
constexpr std::u16string_view kMask = u"********";

std::u16string number(long long value) {
    return text::fromUtf8(std::to_string(value));
}

// The folder of a module path: everything up to its last separator.
std::u16string folderOf(const std::u16string& path) {
    const auto cut = path.find_last_of(u"\\:/");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

void writeTestFile(const std::u16string& name, std::string_view bytes) {
    const std::u16string path = platform::testModeFile(name);
    std::u16string error;
    if (!platform::writeFile(path, bytes, error))
        throw Failure(u"Не удалось записать файл \"" + path + u"\": " + error);
}

} // namespace

T_vk_object::T_vk_object(std::unique_ptr<Transport> transport) : transport_(std::move(transport)) {
    g_Value.setText(u"");
    libraryFolder_ = folderOf(platform::modulePath());
    // The transport starts from this object's settings and hears of every
    // change as it happens, so a post sends none of them again.
    transport_->setLibraryFolder(libraryFolder_);
    transport_->setFollowRedirects(false);
    transport_->setProxy(proxy_);
}

T_vk_object::~T_vk_object() = default;

// Parameters

std::u16string T_vk_object::ParamAsString(std::int32_t index) {
    ole::Variant local;
    LONG position = index;
    // A position the array does not hold leaves the value empty.
    if (g_Params) SafeArrayGetElement(g_Params, &position, local.get());
    if (auto value = variantToText(*local.get())) return *value;
    throw Failure(u"Параметр номер " + number(static_cast<long long>(index) + 1) +
                  u" не может быть преобразован в строку.");
}

std::int32_t T_vk_object::ParamAsInteger(std::int32_t index) {
    ole::Variant local;
    LONG position = index;
    if (g_Params) SafeArrayGetElement(g_Params, &position, local.get());
    if (auto value = variantToInteger(*local.get())) return *value;
    throw Failure(u"Параметр номер " + number(static_cast<long long>(index) + 1) +
                  u" не может быть преобразован в целое число.");
}

// Documents

xml::Request& T_vk_object::activeRequest() {
    switch (requestState_) {
    case RequestState::none:
        throw Failure(u"Документ запроса не создан: сначала вызовите НачатьПодготовку");
    case RequestState::closed:
        throw Failure(u"No active document");
    case RequestState::open:
        break;
    }
    return *XMLDoc;
}

const xml::Answer& T_vk_object::activeAnswer() const {
    switch (answerState_) {
    case AnswerState::none:
        throw Failure(u"Ответ сервера ещё не получен: сначала вызовите Пост");
    case AnswerState::unparsed:
        throw Failure(u"No active document");
    case AnswerState::parsed:
        break;
    }
    return *XMLDocResponse;
}

void T_vk_object::readAttribute(const xml::Node& node, const std::u16string& name) {
    if (!name.empty()) textnode = node.attribute(name).value_or(u"");
}

std::u16string T_vk_object::acceptAnswer(std::string_view body) {
    // The exchange completed: the request is spent whatever the answer holds.
    XMLDoc.reset();
    requestState_ = RequestState::closed;
    XMLDocResponse.reset();
    answerState_ = AnswerState::unparsed;
    try {
        XMLDocResponse = xml::Answer::parse(body);
    } catch (const Failure& failure) {
        return failure.message();
    }
    answerState_ = AnswerState::parsed;
    if (testmode == 1) {
        try {
            writeTestFile(u"res.xml", XMLDocResponse->serialize());
        } catch (const Failure& failure) {
            return failure.message();
        }
    }
    return u"1";
}

std::u16string T_vk_object::post() {
    g_Value.setText(u"1");
    xml::Request& request = activeRequest();
    // The document's own bytes go out: no copy of a mailing beside it.
    const std::string_view body = request.bytes();
    // The password never reaches the disk in the clear.
    if (testmode == 1) writeTestFile(u"req.xml", request.serializeMasked(kPassword, kMask));
    const std::u16string url = ParamAsString(0);

    std::string answer;
    try {
        answer = transport_->post(url, body);
    } catch (const Failure& failure) {
        return failure.message();
    } catch (const std::bad_alloc&) {
        return u"Недостаточно памяти для обмена с сервером";
    } catch (const std::exception& error) {
        return text::fromUtf8(error.what());
    }
    return acceptAnswer(answer);
}

// Properties

std::u16string T_vk_object::prop1(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ТестовыйРежим";
    case TMode::m_eng_name:
        return u"TestMode";
    case TMode::m_set_value:
        if (auto value = variantToInteger(*g_Value.get()))
            testmode = *value;
        else
            throw Failure(u"Значение не может быть преобразовано в целое число.");
        break;
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::prop2(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"КоличествоДетей2";
    case TMode::m_eng_name:
        return u"CountChilds2";
    case TMode::m_get_value:
        g_Value.setLong(CountChilds2);
        break;
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::prop3(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"КоличествоДетей";
    case TMode::m_eng_name:
        return u"CountChilds";
    case TMode::m_get_value:
        g_Value.setLong(CountChilds);
        break;
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::prop4(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u" "; // scripts use the English name
    case TMode::m_eng_name:
        return u"TextAttribute";
    case TMode::m_get_value:
        g_Value.setText(textnode);
        break;
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::prop5(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"КоличествоДетей1";
    case TMode::m_eng_name:
        return u"CountChilds1";
    case TMode::m_get_value:
        g_Value.setLong(CountChilds1);
        break;
    default:
        break;
    }
    return {};
}

// Methods

std::u16string T_vk_object::meth1(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"НачатьПодготовку";
    case TMode::m_eng_name:
        return u"BeginSending";
    case TMode::m_n_params:
        g_NParams = 1;
        break;
    case TMode::m_execute: {
        const std::u16string root = ParamAsString(0);
        XMLDoc.reset();
        requestState_ = RequestState::none;
        XMLDoc.emplace();
        requestState_ = RequestState::open;
        XMLDoc->appendRoot(root);
        UpChild = root;
        break;
    }
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth2(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ПолучитьНоду";
    case TMode::m_eng_name:
        return u"GetNode";
    case TMode::m_n_params:
        g_NParams = 2;
        break;
    case TMode::m_execute: {
        const std::u16string name = ParamAsString(0);
        const xml::Node node = activeAnswer().root().findChild(name);
        const std::u16string attribute = ParamAsString(1);
        if (node) {
            g_Value.setText(node.text());
            if (!attribute.empty()) {
                auto value = node.attribute(attribute);
                if (!value)
                    throw Failure(u"У элемента \"" + node.name() + u"\" нет атрибута \"" +
                                  attribute + u"\"");
                textnode = *value;
            }
        }
        break;
    }
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth3(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ПараметрыПрокси";
    case TMode::m_eng_name:
        return u"ParametersProxy";
    case TMode::m_n_params:
        g_NParams = 5;
        break;
    case TMode::m_execute:
        if (ParamAsInteger(0) == 1) {
            // Each setting takes effect as soon as its parameter converts.
            followRedirects_ = true;
            transport_->setFollowRedirects(true);
            proxy_.server = ParamAsString(1);
            transport_->setProxy(proxy_);
            proxy_.port = ParamAsInteger(2);
            transport_->setProxy(proxy_);
            proxy_.user = ParamAsString(3);
            transport_->setProxy(proxy_);
            proxy_.password = ParamAsString(4);
            proxy_.basicAllowed = !text::trimControls(proxy_.user).empty();
            transport_->setProxy(proxy_);
        } else {
            proxy_ = ProxySettings{};
            transport_->setProxy(proxy_);
        }
        break;
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth4(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"Пост";
    case TMode::m_eng_name:
        return u"Post";
    case TMode::m_n_params:
        g_NParams = 1;
        break;
    case TMode::m_execute: {
        const std::u16string result = post();
        g_Value.setText(result);
        break;
    }
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth5(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ДобавитьНоду";
    case TMode::m_eng_name:
        return u"AddNode";
    case TMode::m_n_params:
        g_NParams = 4;
        break;
    case TMode::m_execute: {
        const std::u16string name = ParamAsString(0);
        const std::u16string content = ParamAsString(1);
        const std::u16string attributeName = ParamAsString(2);
        const std::u16string attributeValue = ParamAsString(3);
        activeRequest().appendElement(UpChild, name, content, attributeName, attributeValue);
        break;
    }
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth6(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ЗадатьРодительскуюНоду";
    case TMode::m_eng_name:
        return u"AddParentNode";
    case TMode::m_n_params:
        g_NParams = 1;
        break;
    case TMode::m_execute: {
        ChildNode = {};
        ChildNode1 = {};
        const std::u16string name = ParamAsString(0);
        xml::Node found;
        if (ParentNode) found = ParentNode.findChild(name);
        // A name that is no child of the current parent starts again at the top.
        if (!found) found = activeAnswer().findTopLevel(name);
        ParentNode = found;
        if (ParentNode) {
            CountChilds = ParentNode.childCount();
            g_Value.setText(u"1");
        } else {
            g_Value.setText(u"0");
        }
        break;
    }
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth7(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ЗадатьДочернююНоду";
    case TMode::m_eng_name:
        return u"SetChildNode";
    case TMode::m_n_params:
        g_NParams = 2;
        break;
    case TMode::m_execute: {
        const std::int32_t position = ParamAsInteger(0);
        const std::u16string attribute = ParamAsString(1);
        ChildNode1 = {};
        if (!ParentNode)
            throw Failure(u"Родительская нода не задана: сначала вызовите ЗадатьРодительскуюНоду");
        ChildNode = ParentNode.child(position);
        g_Value.setText(ChildNode.name());
        CountChilds1 = ChildNode.childCount();
        readAttribute(ChildNode, attribute);
        break;
    }
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth8(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ПолучитьДочернююНоду";
    case TMode::m_eng_name:
        return u"GetChildNode";
    case TMode::m_n_params:
        g_NParams = 3;
        break;
    case TMode::m_execute: {
        const std::u16string name = ParamAsString(0);
        const std::u16string attribute = ParamAsString(1);
        const std::int32_t position = ParamAsInteger(2);
        const xml::Node& base = ChildNode1 ? ChildNode1 : ChildNode ? ChildNode : ParentNode;
        if (!base)
            throw Failure(u"Родительская нода не задана: сначала вызовите ЗадатьРодительскуюНоду");
        const xml::Node node = position != -1 ? base.child(position) : base.findChild(name);
        if (node) {
            g_Value.setText(node.text());
            readAttribute(node, attribute);
        } else {
            g_Value.setText(u"");
        }
        break;
    }
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth9(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ЗадатьДочернююНоду1";
    case TMode::m_eng_name:
        return u"SetChildNode1";
    case TMode::m_n_params:
        g_NParams = 2;
        break;
    case TMode::m_execute: {
        const std::int32_t position = ParamAsInteger(0);
        const std::u16string attribute = ParamAsString(1);
        if (!ChildNode)
            throw Failure(u"Дочерняя нода не задана: сначала вызовите ЗадатьДочернююНоду");
        ChildNode1 = ChildNode.child(position);
        g_Value.setText(ChildNode1.name());
        CountChilds2 = ChildNode1.childCount();
        readAttribute(ChildNode1, attribute);
        break;
    }
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth10(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ПолучитьДочернююНоду1";
    case TMode::m_eng_name:
        return u"GetChildNode1";
    case TMode::m_n_params:
        g_NParams = 2;
        break;
    case TMode::m_execute: {
        const std::int32_t position = ParamAsInteger(0);
        const std::u16string attribute = ParamAsString(1);
        if (!ChildNode1)
            throw Failure(u"Дочерняя нода второго уровня не задана: сначала вызовите "
                          u"ЗадатьДочернююНоду1");
        const xml::Node node = ChildNode1.child(position);
        g_Value.setText(node.text());
        readAttribute(node, attribute);
        break;
    }
    default:
        break;
    }
    return {};
}

std::u16string T_vk_object::meth11(TMode mode) {
    switch (mode) {
    case TMode::m_rus_name:
        return u"ИспользоватьSSL23";
    case TMode::m_eng_name:
        return u"UseSSL23";
    case TMode::m_n_params:
        g_NParams = 1;
        break;
    case TMode::m_execute:
        ParamAsInteger(0); // converted, not used: the protocol stays TLS 1.2
        g_Value.setText(u"");
        break;
    default:
        break;
    }
    return {};
}

} // namespace nomvex
