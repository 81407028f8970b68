#pragma once

// File ▸ PACS Nodes…: the archives the reader set up, in a list beside a form
// for the chosen one. A DICOM node has a name, the archive's (called) AE
// title, host, port, our (calling) AE title and TLS; a DICOMweb node a name,
// a base URL, no/Basic/Bearer authentication with user and password or token,
// and whether an untrusted certificate is accepted. Save checks the form and
// says what is wrong; Test runs an echo off the GUI thread and shows how long
// it took or exactly why it failed.

#include "VLPacsClientFactory.h"
#include "VLPacsNodeStore.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

class VLPacsNodesDialog : public QDialog {
    Q_OBJECT

public:
    VLPacsNodesDialog(std::shared_ptr<VLPacsNodeStore> store, VLPacsClientFactory factory, QWidget *parent = nullptr);
    ~VLPacsNodesDialog() override;

    // The form as a node, or why it is not one (the message the dialog shows).
    VLResult<VLPacsNode> formNode() const;
    // Puts the node in the form (its secret is never shown).
    void showNode(const VLPacsNode &node);

    QListWidget *nodeList() const { return list_; }
    QComboBox *kindBox() const { return kind_; }
    QLineEdit *nameEdit() const { return name_; }
    QLineEdit *calledAEEdit() const { return calledAE_; }
    QLineEdit *hostEdit() const { return host_; }
    QLineEdit *portEdit() const { return port_; }
    QLineEdit *callingAEEdit() const { return callingAE_; }
    QCheckBox *tlsBox() const { return tls_; }
    QCheckBox *moveBox() const { return move_; }
    QLineEdit *moveAEEdit() const { return moveAE_; }
    QLineEdit *movePortEdit() const { return movePort_; }
    QLineEdit *baseUrlEdit() const { return baseUrl_; }
    QComboBox *authBox() const { return auth_; }
    QLineEdit *userEdit() const { return user_; }
    QLineEdit *secretEdit() const { return secret_; }
    QCheckBox *trustBox() const { return trust_; }
    QLabel *trustWarning() const { return trustWarning_; }
    QLabel *messageLabel() const { return message_; }
    QPushButton *saveButton() const { return save_; }
    QPushButton *testButton() const { return test_; }
    QPushButton *removeButton() const { return remove_; }

public slots:
    void newDicomNode();
    void newWebNode();
    bool saveNode();
    void removeNode();
    void testNode();

signals:
    // A test finished; its message is in messageLabel().
    void testFinished(bool ok);

private:
    QWidget *makeDicomForm();
    QWidget *makeWebForm();
    QWidget *makeButtons();
    void reloadList(const QString &select);
    void nodeChosen();
    void kindChanged();
    void showTest(const VLResult<double> &echo);
    void say(const QString &message, bool problem);

    std::shared_ptr<VLPacsNodeStore> store_;
    VLPacsClientFactory factory_;
    std::string editing_; // the stored node the form edits; empty for a new one
    std::shared_ptr<VLCancelFlag> testCancel_;

    QListWidget *list_ = nullptr;
    QComboBox *kind_ = nullptr;
    QLineEdit *name_ = nullptr;
    QStackedWidget *forms_ = nullptr;
    QLineEdit *calledAE_ = nullptr;
    QLineEdit *host_ = nullptr;
    QLineEdit *port_ = nullptr;
    QLineEdit *callingAE_ = nullptr;
    QCheckBox *tls_ = nullptr;
    QCheckBox *move_ = nullptr;
    QLineEdit *moveAE_ = nullptr;
    QLineEdit *movePort_ = nullptr;
    QLineEdit *baseUrl_ = nullptr;
    QComboBox *auth_ = nullptr;
    QLineEdit *user_ = nullptr;
    QLineEdit *secret_ = nullptr;
    QCheckBox *trust_ = nullptr;
    QLabel *trustWarning_ = nullptr;
    QLabel *message_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *test_ = nullptr;
    QPushButton *remove_ = nullptr;
};
