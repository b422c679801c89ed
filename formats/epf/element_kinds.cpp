#include "element_kinds.h"

#include <array>
#include <utility>

namespace formats::epf {

namespace {

constexpr std::string_view kField = "77ffcc29-7f2d-4223-b22f-19666e7250ba";
constexpr std::string_view kButton = "a9f3b1ac-f51b-431e-b102-55a69acdecad";
constexpr std::string_view kDecoration = "3d3cb80c-508b-41fa-8a18-680cdf5f1712";
constexpr std::string_view kGroup = "cd5394d0-7dda-4b56-8927-93ccbe967a01";
constexpr std::string_view kTable = "143c00f7-a42d-4cd7-9189-88e4467dc768";

constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kManaged{{
    {"InputField", kField},
    {"LabelField", kField},
    {"CheckBoxField", kField},
    {"RadioButtonField", kField},
    {"PictureField", kField},
    {"CalendarField", kField},
    {"SpreadSheetDocumentField", kField},
    {"TextDocumentField", kField},
    {"HTMLDocumentField", kField},
    {"ProgressBarField", kField},
    {"TrackBarField", kField},
    {"FormattedDocumentField", kField},
    {"ChartField", kField},
    {"PlannerField", kField},
    {"GraphicalSchemaField", kField},
    {"Button", kButton},
    {"LabelDecoration", kDecoration},
    {"PictureDecoration", kDecoration},
    {"UsualGroup", kGroup},
    {"Popup", kGroup},
    {"CommandBar", kGroup},
    {"AutoCommandBar", kGroup},
    {"Pages", kGroup},
    {"Page", kGroup},
    {"ButtonGroup", kGroup},
    {"ColumnGroup", kGroup},
    {"Table", kTable},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kOrdinary{{
    {"ПолеВвода", "381ed624-9217-4e63-85db-c4c3cb87daae"},
    {"Флажок", "35af3d93-d7c7-4a2e-a8eb-bac87a1a3f26"},
    {"Переключатель", "782e569a-79a7-4a4f-a936-b48d013936ec"},
    {"ПолеВыбора", "64483e7f-3833-48e2-8c75-2c31aac49f6e"},
    {"КоманднаяПанель", "e69bf21d-97b2-4f37-86db-675aea9ec2cb"},
    {"Кнопка", "6ff79819-710e-4145-97cd-1618da79e3e2"},
    {"РамкаГруппы", "90db814a-c75f-4b54-bc96-df62e554d67d"},
    {"ТабличноеПоле", "ea83fe3a-ac3c-4cce-8045-3dddf35b28b1"},
    {"Панель", "09ccdc77-ea1a-4a6d-ab1c-3435eada2433"},
    {"Надпись", "0fc7e20d-f241-460c-bdf4-5ad88e5474a5"},
    {"ПолеСписка", "19f8b798-314e-4b4e-8121-905b2a7a03f5"},
}};

constexpr std::array<std::string_view, 4> kInner{"Колонка", "Подменю", "Разделитель", "Страница"};

} // namespace

std::optional<std::string_view> managedKindClass(std::string_view kind) {
    for (auto [k, c] : kManaged)
        if (k == kind) return c;
    return std::nullopt;
}

std::optional<std::string_view> ordinaryKindClass(std::string_view kind) {
    for (auto [k, c] : kOrdinary)
        if (k == kind) return c;
    return std::nullopt;
}

bool isInnerOrdinaryKind(std::string_view kind) {
    for (auto k : kInner)
        if (k == kind) return true;
    return false;
}

std::optional<std::string> ordinaryKindOf(std::string_view written) {
    for (auto [k, c] : kOrdinary)
        if (c == written) return std::string(k);
    if (isInnerOrdinaryKind(written)) return std::string(written);
    return std::nullopt;
}

} // namespace formats::epf
