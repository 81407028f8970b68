/*
 * Edits the stored archive nodes and tests a connection, with one form that serves whichever node
 * is chosen. showNode fills the form, formNode reads and checks it, and saveNode and testNode both
 * start from what formNode returns. editing_ ties the form to a stored node: it holds the name the
 * node is stored under, or is empty for a new one, and goes to the store as the previous name. A
 * test runs on a worker thread and comes back through a future watcher to showTest.
 */
#include "VLPacsNodesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// These values are rows of the kind combo as well as pages of forms_, so the combo's items, the
// two addWidget calls and this enum must keep the same order.
enum FormPage { dicomPage = 0, webPage = 1 };

QString text(const std::string &value) { return QString::fromStdString(value); }
std::string trimmed(const QLineEdit *edit) { return edit->text().trimmed().toStdString(); }

// A form's rows in order, each a label (empty for a check box that names
// itself) and its field.
void addRows(QFormLayout *form, std::initializer_list<std::pair<QString, QWidget *>> rows)
{
    for (const auto &[label, field] : rows)
        form->addRow(label, field);
}

} // namespace

VLPacsNodesDialog::VLPacsNodesDialog(std::shared_ptr<VLPacsNodeStore> store, VLPacsClientFactory factory,
                                     QWidget *parent)
    : QDialog(parent), store_(std::move(store)), factory_(std::move(factory))
{
    setWindowTitle(tr("PACS Nodes"));
    list_ = new QListWidget(this);
    kind_ = new QComboBox(this);
    kind_->addItems({tr("DICOM"), tr("DICOMweb")});
    name_ = new QLineEdit(this);
    forms_ = new QStackedWidget(this);
    forms_->addWidget(makeDicomForm());
    forms_->addWidget(makeWebForm());
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *form = new QFormLayout;
    form->addRow(tr("Kind:"), kind_);
    form->addRow(tr("Name:"), name_);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(forms_);
    right->addWidget(message_);
    right->addStretch();
    right->addWidget(makeButtons());
    auto *left = new QVBoxLayout;
    left->addWidget(list_);
    auto *addDicom = new QPushButton(tr("Add DICOM"), this);
    auto *addWeb = new QPushButton(tr("Add DICOMweb"), this);
    remove_ = new QPushButton(tr("Remove"), this);
    left->addWidget(addDicom);
    left->addWidget(addWeb);
    left->addWidget(remove_);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 2);

    connect(addDicom, &QPushButton::clicked, this, &VLPacsNodesDialog::newDicomNode);
    connect(addWeb, &QPushButton::clicked, this, &VLPacsNodesDialog::newWebNode);
    connect(remove_, &QPushButton::clicked, this, &VLPacsNodesDialog::removeNode);
    // Connected before the list is filled, but reloadList blocks the list's signals, so filling it
    // does not run nodeChosen.
    connect(list_, &QListWidget::currentRowChanged, this, &VLPacsNodesDialog::nodeChosen);
    connect(kind_, &QComboBox::currentIndexChanged, this, &VLPacsNodesDialog::kindChanged);
    reloadList({});
    // With no node stored, the form opens ready for a first one.
    if (list_->count() == 0)
        newDicomNode();
}

// A test still running finds its flag set and stops; it owns everything it uses.
VLPacsNodesDialog::~VLPacsNodesDialog()
{
    if (testCancel_)
        testCancel_->store(true);
}

QWidget *VLPacsNodesDialog::makeDicomForm()
{
    auto *page = new QWidget(this);
    calledAE_ = new QLineEdit(page);
    // The same limit of 16 that the store's check applies, so a longer title cannot be typed in
    // the first place.
    calledAE_->setMaxLength(16);
    host_ = new QLineEdit(page);
    port_ = new QLineEdit(page);
    // A placeholder is not text: a port left empty is refused by formNode, not read as 104.
    port_->setPlaceholderText(QStringLiteral("104"));
    callingAE_ = new QLineEdit(QStringLiteral("VLVIEW"), page);
    callingAE_->setMaxLength(16);
    tls_ = new QCheckBox(tr("Use TLS"), page);
    move_ = new QCheckBox(tr("Retrieve with C-MOVE (for archives without C-GET)"), page);
    moveAE_ = new QLineEdit(QStringLiteral("VLVIEW"), page);
    moveAE_->setMaxLength(16);
    movePort_ = new QLineEdit(QStringLiteral("11112"), page);
    // toggled reports changes only and the box starts unchecked, so both fields have to be
    // disabled by hand to match it.
    moveAE_->setEnabled(false);
    movePort_->setEnabled(false);
    connect(move_, &QCheckBox::toggled, moveAE_, &QLineEdit::setEnabled);
    connect(move_, &QCheckBox::toggled, movePort_, &QLineEdit::setEnabled);
    addRows(new QFormLayout(page), {{tr("Called AE title:"), calledAE_},
                                    {tr("Host:"), host_},
                                    {tr("Port:"), port_},
                                    {tr("Calling AE title:"), callingAE_},
                                    {QString(), tls_},
                                    {QString(), move_},
                                    {tr("Our AE title for C-MOVE:"), moveAE_},
                                    {tr("Our storage port:"), movePort_}});
    return page;
}

QWidget *VLPacsNodesDialog::makeWebForm()
{
    auto *page = new QWidget(this);
    baseUrl_ = new QLineEdit(page);
    baseUrl_->setPlaceholderText(QStringLiteral("https://archive.example/dicom-web"));
    auth_ = new QComboBox(page);
    // The order must follow VLPacsNode::Auth, since showNode, formNode and enableCredentials go
    // between row and enum value by a plain cast.
    auth_->addItems({tr("None"), tr("Basic (user and password)"), tr("Bearer token")});
    user_ = new QLineEdit(page);
    secret_ = new QLineEdit(page);
    secret_->setEchoMode(QLineEdit::Password);
    trust_ = new QCheckBox(tr("Trust an untrusted certificate"), page);
    trustWarning_ = new QLabel(tr("Warning: the archive's identity is then not checked; anyone between you "
                                  "and it can read and change what is sent."),
                               page);
    trustWarning_->setWordWrap(true);
    // Hidden by hand for the same reason as a first state elsewhere: the box starts unchecked and
    // toggled has not fired.
    trustWarning_->setVisible(false);
    addRows(new QFormLayout(page), {{tr("Base URL:"), baseUrl_},
                                    {tr("Authentication:"), auth_},
                                    {tr("User:"), user_},
                                    {tr("Password or token:"), secret_},
                                    {QString(), trust_},
                                    {QString(), trustWarning_}});
    connect(trust_, &QCheckBox::toggled, trustWarning_, &QLabel::setVisible);
    // The user goes with Basic, the secret with Basic and Bearer.
    auto enableCredentials = [this](int auth) {
        user_->setEnabled(auth == int(VLPacsNode::Auth::Basic));
        secret_->setEnabled(auth != int(VLPacsNode::Auth::None));
    };
    connect(auth_, &QComboBox::currentIndexChanged, this, enableCredentials);
    // Applies the rule to the row shown at the start, for which no change signal comes.
    enableCredentials(auth_->currentIndex());
    return page;
}

QWidget *VLPacsNodesDialog::makeButtons()
{
    auto *row = new QWidget(this);
    save_ = new QPushButton(tr("Save"), row);
    test_ = new QPushButton(tr("Test"), row);
    auto *close = new QPushButton(tr("Close"), row);
    auto *layout = new QHBoxLayout(row);
    layout->addWidget(test_);
    layout->addStretch();
    layout->addWidget(save_);
    layout->addWidget(close);
    connect(save_, &QPushButton::clicked, this, &VLPacsNodesDialog::saveNode);
    connect(test_, &QPushButton::clicked, this, &VLPacsNodesDialog::testNode);
    // Closing does not save what stands in the form. accept emits finished, on which VLPacsMenu
    // has the search dialog reload its nodes.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    return row;
}

void VLPacsNodesDialog::reloadList(const QString &select)
{
    // Clearing and selecting would otherwise emit currentRowChanged and run nodeChosen, which
    // would refill the form and reset editing_ in the middle of a save or removal.
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const VLPacsNode &node : store_->nodes())
        list_->addItem(text(node.name));
    const auto found = list_->findItems(select, Qt::MatchExactly);
    // A name that is not in the list leaves no row chosen.
    if (!found.isEmpty())
        list_->setCurrentItem(found.front());
    remove_->setEnabled(list_->count() > 0);
}

void VLPacsNodesDialog::nodeChosen()
{
    // The current row can change to none, in which case the form stays as it is.
    if (list_->currentItem() == nullptr)
        return;
    // Looked up afresh by name, so the form shows what is stored now; a name no longer in the
    // store changes nothing.
    if (auto node = store_->node(list_->currentItem()->text().toStdString()))
        showNode(*node);
}

// Only the page changes. Text typed on the other page stays there, and formNode leaves it out.
void VLPacsNodesDialog::kindChanged() { forms_->setCurrentIndex(kind_->currentIndex()); }

void VLPacsNodesDialog::showNode(const VLPacsNode &node)
{
    editing_ = node.name;
    // A change of row here also turns the page, through kindChanged.
    kind_->setCurrentIndex(node.kind == VLPacsNode::Kind::Web ? webPage : dicomPage);
    name_->setText(text(node.name));
    calledAE_->setText(text(node.calledAE));
    host_->setText(text(node.host));
    // A web node shows no port, so making it a DICOM node requires typing one.
    port_->setText(node.kind == VLPacsNode::Kind::Dimse ? QString::number(node.port) : QString());
    callingAE_->setText(text(node.callingAE));
    tls_->setChecked(node.tls);
    // A nonzero movePort is what marks a node as using C-MOVE. Ticking the box also enables the
    // title and port fields set next.
    move_->setChecked(node.movePort != 0);
    // Without C-MOVE the two fields still get usable values, ready for when the box is ticked.
    moveAE_->setText(node.moveAE.empty() ? QStringLiteral("VLVIEW") : text(node.moveAE));
    movePort_->setText(node.movePort != 0 ? QString::number(node.movePort) : QStringLiteral("11112"));
    baseUrl_->setText(text(node.baseUrl));
    auth_->setCurrentIndex(int(node.auth));
    user_->setText(text(node.user));
    // Nodes come from the store without their secret. Clearing the field also keeps a password
    // typed for one node from being saved with the next one shown.
    secret_->clear();
    secret_->setPlaceholderText(VLPacsNodeStore::needsSecret(node) ? tr("(unchanged unless typed)") : QString());
    trust_->setChecked(node.trustUntrustedCertificate);
    // Removes the message about the node shown before; callers with something to say must say it
    // after showNode.
    say({}, false);
}

void VLPacsNodesDialog::newDicomNode()
{
    VLPacsNode node;
    showNode(node);
    // With editing_ empty the next save adds a node. A name left here would make it replace the
    // node of that name.
    editing_.clear();
    list_->clearSelection();
    name_->setFocus();
}

void VLPacsNodesDialog::newWebNode()
{
    VLPacsNode node;
    node.kind = VLPacsNode::Kind::Web;
    showNode(node);
    editing_.clear();
    list_->clearSelection();
    name_->setFocus();
}

VLResult<VLPacsNode> VLPacsNodesDialog::formNode() const
{
    // Only the chosen kind's fields are filled in and the rest keep the defaults of VLPacsNode, so
    // saving under a changed kind drops the other kind's settings.
    VLPacsNode node;
    node.kind = kind_->currentIndex() == webPage ? VLPacsNode::Kind::Web : VLPacsNode::Kind::Dimse;
    node.name = trimmed(name_);
    if (node.kind == VLPacsNode::Kind::Dimse) {
        node.calledAE = trimmed(calledAE_);
        node.host = trimmed(host_);
        node.callingAE = trimmed(callingAE_);
        node.tls = tls_->isChecked();
        bool number = false;
        const uint port = port_->text().trimmed().toUInt(&number);
        // Checked while still a uint, because narrowing would hide the error: 65536 would become 0
        // and 65537 would become 1.
        if (!number || port == 0 || port > 65535)
            return VLFailure{"The port must be a number between 1 and 65535"};
        node.port = uint16_t(port);
        if (move_->isChecked()) {
            const uint movePort = movePort_->text().trimmed().toUInt(&number);
            if (!number || movePort == 0 || movePort > 65535)
                return VLFailure{"Our storage port must be a number between 1 and 65535"};
            node.moveAE = trimmed(moveAE_);
            node.movePort = uint16_t(movePort);
        }
    } else {
        node.baseUrl = trimmed(baseUrl_);
        node.auth = VLPacsNode::Auth(auth_->currentIndex());
        node.user = trimmed(user_);
        // Taken as typed, without trimming: a space at either end may be part of the password.
        node.secret = secret_->text().toStdString();
        node.trustUntrustedCertificate = trust_->isChecked();
    }
    // save makes the same check, but testNode does not go through save and needs it before it
    // connects.
    if (auto problem = VLPacsNodeStore::problem(node))
        return VLFailure{*problem};
    return node;
}

bool VLPacsNodesDialog::saveNode()
{
    VLResult<VLPacsNode> node = formNode();
    if (!node.ok()) {
        say(text(node.failure().reason), true);
        return false;
    }
    // A changed name with editing_ set is a rename, and with editing_ empty it is an addition.
    VLResult<VLPacsNodeSaved> saved = store_->save(node.value(), editing_);
    if (!saved.ok()) {
        say(text(saved.failure().reason), true);
        return false;
    }
    // From here on the form edits the stored node. Otherwise a second save of a new node would be
    // refused because its own name exists already.
    editing_ = node.value().name;
    reloadList(text(editing_));
    // The store has had the secret by now, and an empty field means "unchanged" at the next save.
    secret_->clear();
    if (saved.value().secretKept) {
        say(tr("Saved \"%1\".").arg(text(editing_)), false);
    } else {
        // Both texts go into a single arg call, so a %2 inside a node's name is not taken for a
        // placeholder.
        say(tr("Saved \"%1\", but its password or token was not stored: %2. It will be asked for each time.")
                .arg(text(editing_), text(saved.value().secretProblem)),
            true);
    }
    return true;
}

void VLPacsNodesDialog::removeNode()
{
    if (list_->currentItem() == nullptr)
        return;
    const QString name = list_->currentItem()->text();
    VLResult<bool> removed = store_->remove(name.toStdString());
    // Reloaded after a failure as well, so that the list again shows what the store holds.
    reloadList({});
    newDicomNode();
    // Said last, because newDicomNode clears the message by way of showNode.
    say(removed.ok() ? tr("Removed \"%1\".").arg(name) : text(removed.failure().reason), !removed.ok());
}

void VLPacsNodesDialog::testNode()
{
    VLResult<VLPacsNode> formed = formNode();
    if (!formed.ok()) {
        say(text(formed.failure().reason), true);
        return;
    }
    VLPacsNode node = formed.value();
    // A stored node's password is not in the form, so it is fetched under editing_, the name it
    // was stored by, even if another name is typed now. A new node has no stored secret and is
    // tested with the empty one.
    if (VLPacsNodeStore::needsSecret(node) && node.secret.empty() && !editing_.empty()) {
        VLResult<std::string> secret = store_->secret(editing_);
        if (!secret.ok()) {
            say(tr("Type the password or token to test: %1.").arg(text(secret.failure().reason)), true);
            return;
        }
        node.secret = secret.value();
    }
    if (testCancel_)
        testCancel_->store(true);
    // Each test gets a flag of its own, as the former one may already be set. The worker shares
    // ownership, so the flag lives on if the dialog goes first.
    testCancel_ = std::make_shared<VLCancelFlag>(false);
    // Stays disabled until showTest, so one test runs at a time.
    test_->setEnabled(false);
    say(tr("Testing…"), false);
    auto *watcher = new QFutureWatcher<VLResult<double>>(this);
    // Connected before setFuture so that a quick finish is not missed. With the dialog as receiver
    // the lambda runs on the dialog's thread and is disconnected when the dialog is destroyed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        showTest(watcher->result());
        watcher->deleteLater();
    });
    // The worker captures copies and never this, since the dialog may be destroyed while it runs.
    // Widgets must not be touched from here.
    watcher->setFuture(QtConcurrent::run([factory = factory_, node, cancel = testCancel_]() -> VLResult<double> {
        std::unique_ptr<VLPacsClient> client = factory(node);
        if (!client)
            return VLFailure{"no client for this kind of node"};
        return client->echo(*cancel);
    }));
}

void VLPacsNodesDialog::showTest(const VLResult<double> &echo)
{
    test_->setEnabled(true);
    if (echo.ok())
        say(tr("Echo in %1 ms").arg(qRound(echo.value())), false);
    else
        say(tr("Echo failed: %1").arg(text(echo.failure().reason)), true);
    // Emitted last, so a listener finds the button enabled and the message in place.
    emit testFinished(echo.ok());
}

void VLPacsNodesDialog::say(const QString &message, bool problem)
{
    message_->setText(message);
    message_->setProperty("problem", problem);
    // A red that keeps 4.5:1 on the platform's window, light or dark.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // Lightness runs from 0 to 255: a window at 30 gets the lighter red, one at 240 the darker.
    // The empty sheet restores the platform's colour after an earlier problem.
    message_->setStyleSheet(problem ? (dark ? QStringLiteral("color: #ff8080;") : QStringLiteral("color: #c03030;"))
                                    : QString());
}
