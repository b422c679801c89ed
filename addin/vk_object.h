// The member object: the five properties and eleven methods that 1C scripts
// call by name, the request and answer documents with the three-level cursor,
// and the HTTP(S) exchange settings.
#pragma once

#include "ole/variant.h"
#include "platform/com.h"
#include "transport.h"
#include "xml/request.h"
#include "xml/xml_document.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nomvex {

// What a member handler is asked for.
enum class TMode : std::uint8_t {
    m_rus_name,  // the member's Russian name
    m_eng_name,  // its English name
    m_get_value, // property: put the value into g_Value
    m_set_value, // property: apply the value in g_Value
    m_n_params,  // method: set g_NParams
    m_execute,   // method: run, leaving the result in g_Value
};

class T_vk_object {
public:
    using Handler = std::u16string (T_vk_object::*)(TMode);

    // The member lists; a member's number is its position.
    static const std::array<Handler, 5> properties;
    static const std::array<Handler, 11> methods;

    explicit T_vk_object(std::unique_ptr<Transport> transport);
    ~T_vk_object();
    T_vk_object(const T_vk_object&) = delete;
    T_vk_object& operator=(const T_vk_object&) = delete;

    // Exchange fields shared with the dispatcher.
    ole::Variant g_Value;
    std::int32_t g_NParams = 0;
    SAFEARRAY* g_Params = nullptr; // borrowed from the host during a call

    // Parameters of the method call in progress, by 0-based index.
    std::u16string ParamAsString(std::int32_t index);
    std::int32_t ParamAsInteger(std::int32_t index);

    // prop1..prop5: ТестовыйРежим, КоличествоДетей2, КоличествоДетей, " ", КоличествоДетей1
    std::u16string prop1(TMode mode);
    std::u16string prop2(TMode mode);
    std::u16string prop3(TMode mode);
    std::u16string prop4(TMode mode);
    std::u16string prop5(TMode mode);

    // meth1..meth11: НачатьПодготовку, ПолучитьНоду, ПараметрыПрокси, Пост,
    // ДобавитьНоду, ЗадатьРодительскуюНоду, ЗадатьДочернююНоду,
    // ПолучитьДочернююНоду, ЗадатьДочернююНоду1, ПолучитьДочернююНоду1,
    // ИспользоватьSSL23
    std::u16string meth1(TMode mode);
    std::u16string meth2(TMode mode);
    std::u16string meth3(TMode mode);
    std::u16string meth4(TMode mode);
    std::u16string meth5(TMode mode);
    std::u16string meth6(TMode mode);
    std::u16string meth7(TMode mode);
    std::u16string meth8(TMode mode);
    std::u16string meth9(TMode mode);
    std::u16string meth10(TMode mode);
    std::u16string meth11(TMode mode);

private:
    enum class RequestState { none, open, closed };
    enum class AnswerState { none, parsed, unparsed };

    xml::Request& activeRequest();
    const xml::Answer& activeAnswer() const;
    void readAttribute(const xml::Node& node, const std::u16string& name);
    std::u16string post(); // the body of `Пост`
    // The second half of `Пост`, from a completed exchange on: closes the
    // request document, replaces the answer document by the parsed body, and
    // in test mode writes the answer file. Returns "1" or the failure's text.
    std::u16string acceptAnswer(std::string_view body);

    // Document state.
    std::optional<xml::Request> XMLDoc;
    RequestState requestState_ = RequestState::none;
    std::optional<xml::Answer> XMLDocResponse;
    AnswerState answerState_ = AnswerState::none;
    std::u16string UpChild;
    xml::Node ParentNode;
    xml::Node ChildNode;
    xml::Node ChildNode1;
    std::int32_t CountChilds = 0;
    std::int32_t CountChilds1 = 0;
    std::int32_t CountChilds2 = 0;
    std::u16string textnode;
    std::int32_t testmode = 0;

    // The exchange settings' one home; the transport is told each change
    // when it happens (transport.h).
    std::unique_ptr<Transport> transport_;
    ProxySettings proxy_;
    bool followRedirects_ = false;
    std::u16string libraryFolder_;
};

} // namespace nomvex
