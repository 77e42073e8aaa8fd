/*
 * Asks for a set of numbers in a modal dialog built afresh for each request. GetNumbers passes the
 * request to the installed answerer if there is one, otherwise to the dialog, whose boxes are read
 * in field order after OK; Cancel gives nothing.
 */
#include "NumbersDialog.h"

#include "Application.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace platform {

namespace {

NumbersAnswerer numbersAnswerer;

std::optional<std::vector<double>> ShowNumbersDialog(const NumbersRequest& request) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(request.title.isEmpty() ? ApplicationTitle() : request.title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(request.text);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    // Borrowed pointers: the layouts give the boxes to dialog, which deletes them when the
    // function returns.
    std::vector<QDoubleSpinBox*> boxes;
    for (const NumberField& field : request.fields) {
        auto* box = new QDoubleSpinBox;
        // Decimals come first, because the box rounds its range and value to the decimals it has
        // at that moment; the range comes before the value, because setValue clamps to it.
        box->setDecimals(field.decimals);
        box->setRange(field.minimum, field.maximum);
        box->setSuffix(field.suffix);
        box->setValue(field.value);
        form->addRow(field.caption + ":", box);
        boxes.push_back(box);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<double> values;
    for (const QDoubleSpinBox* box : boxes)
        values.push_back(box->value());
    return values;
}

} // namespace

std::optional<std::vector<double>> GetNumbers(const NumbersRequest& request) {
    return numbersAnswerer ? numbersAnswerer(request) : ShowNumbersDialog(request);
}

NumbersAnswerer SetNumbersAnswerer(NumbersAnswerer answerer) {
    return std::exchange(numbersAnswerer, std::move(answerer));
}

} // namespace platform
