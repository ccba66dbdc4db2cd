#pragma once

#include "print/ReportTemplate.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolBar;
class QAction;

namespace lc {

class Interaction;

namespace print {

// The template editor: the page with its bands stacked from top to bottom,
// the objects on them (drag to move), a property panel for the selected
// object, band or (nothing selected) the page, a preview and saving.
class TFormReportDesigner : public QDialog {
    Q_OBJECT
public:
    TFormReportDesigner(QWidget* parent, Interaction& ui);
    ~TFormReportDesigner() override;

    // Loads a template file; a load error is shown and false returned.
    bool openFile(const QString& path);
    void setTemplate(const ReportTemplate& tpl, const QString& path = {});
    const ReportTemplate& reportTemplate() const { return m_tpl; }
    QString fileName() const { return m_path; }
    bool isModified() const { return m_modified; }

    // Selection: a band (object -1) or an object of a band; band -1 = the page.
    void select(int band, int object = -1);
    int selectedBand() const { return m_band; }
    int selectedObject() const { return m_object; }

    // Adds a band of the type (kept in printing order) and selects it.
    int addBand(BandType type);
    // Adds an object to the selected band (the first band when none) and selects it.
    int addObject(ObjectType type);
    void deleteSelected();
    // Validates and writes the file; false (with the reason shown) when the
    // template holds a bad expression or the file cannot be written.
    bool save();
    void preview();

    // The property editors (tests drive them as a user would).
    QLineEdit* Edit_Text = nullptr;
    QDoubleSpinBox* Edit_X = nullptr;
    QDoubleSpinBox* Edit_Y = nullptr;
    QDoubleSpinBox* Edit_Width = nullptr;
    QDoubleSpinBox* Edit_Height = nullptr;
    QComboBox* cbFont = nullptr;
    QDoubleSpinBox* Edit_FontSize = nullptr;
    QCheckBox* cbBold = nullptr;
    QComboBox* cbAlign = nullptr;
    QCheckBox* cbFrame = nullptr;
    QComboBox* cbSymbology = nullptr;
    QDoubleSpinBox* Edit_BandHeight = nullptr;
    QLineEdit* Edit_DataSet = nullptr;
    QLineEdit* Edit_Condition = nullptr;
    QComboBox* cbPaper = nullptr;
    QCheckBox* cbLandscape = nullptr;
    QDoubleSpinBox* Edit_Margin[4] = {};
    QLineEdit* Edit_Title = nullptr;

    // Closes the window, asking first when there are unsaved changes.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class DesignerItem;
    void rebuildScene();
    void showProperties();
    void applyProperties();
    void objectMoved(int band, int object, double x, double y);
    double bandTop(int band) const;
    void markModified();

    Interaction& m_ui;
    ReportTemplate m_tpl;
    QString m_path;
    bool m_modified = false;
    bool m_loading = false;
    int m_band = -1;
    int m_object = -1;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
    QStackedWidget* m_panels = nullptr;
    QLabel* lbSelection = nullptr;
};

} // namespace print
} // namespace lc
