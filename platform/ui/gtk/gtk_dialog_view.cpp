// The GTK view of a dialog model: one widget per control on a fixed layout,
// refreshed from the model after each change, and user actions reported back
// through the model's input functions (which send the dialog messages).
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/ui/gtk/gtk_local.h"

namespace plat {
namespace {

class GtkDialogView;
// Finds the view of a dialog for GtkWindowOfDialog. A view enters itself when built and leaves
// when destroyed; the map owns neither side.
std::unordered_map<DialogObject*, GtkDialogView*>& Views() {
  static std::unordered_map<DialogObject*, GtkDialogView*> views;
  return views;
}

// The user data of a control's signals: it lets a static callback find its view and the control's
// index.
struct Binding {
  class GtkDialogView* view;
  size_t index;
};

// Changes run both ways through this class. The model calls ControlChanged, which leads to Refresh
// and so to the widgets. A person's action comes in as a GTK signal and goes to an input function,
// which changes the model and so comes back through ControlChanged. Quiet breaks the circle by
// making handlers ignore signals that the view itself causes. The view does not own the dialog.
class GtkDialogView : public DialogView {
 public:
  explicit GtkDialogView(DialogHandle dialog) : dialog_(dialog) {
    fixed_ = gtk_fixed_new();
    // The view keeps its own reference, so the root widget outlives the window or page box it is
    // put into until the destructor lets go of it.
    g_object_ref_sink(fixed_);
    gtk_widget_set_size_request(fixed_, DluToPixelsX(dialog->tmpl.width),
                                DluToPixelsY(dialog->tmpl.height));
    size_t n = dialog->controls.size();
    widgets_.assign(n, nullptr);
    outer_.assign(n, nullptr);
    // Sized once, before any widget is built: Build hands GTK the address of an element, and
    // growing the vector later would move it.
    bindings_.resize(n);
    // Group boxes first, so that the controls inside draw over them.
    for (int pass = 0; pass < 2; ++pass) {
      // Indexes rise within a pass because Build compares a radio button with the control before
      // it to find where a group starts.
      for (size_t i = 0; i < n; ++i) {
        bool group = dialog->controls[i].tmpl.kind == ControlKind::kGroupBox;
        if (group == (pass == 0)) Build(i);
      }
    }
    // The widgets were built blank; this first full refresh brings in text and state, including
    // what WM_INITDIALOG set up.
    for (size_t i = 0; i < n; ++i) Refresh(i, ~0u);
    dialog->view = this;
    Views()[dialog] = this;
  }

  ~GtkDialogView() override {
    // Set first, so that signals sent while the widgets are torn down no longer reach the model.
    closing_ = true;
    // The waiting idle call holds a bare pointer to this view and must not run after it.
    if (idle_) g_source_remove(idle_);
    // The dialog may already be gone, or have another view by now, so its pointer is cleared only
    // if it still leads here.
    if (IsDialog(dialog_) && dialog_->view == this) dialog_->view = nullptr;
    Views().erase(dialog_);
    // This destroys the root widget as well, since it sits inside the window. The view's own
    // reference keeps the object valid for the two calls that follow.
    if (toplevel_) gtk_widget_destroy(toplevel_);
    gtk_widget_destroy(fixed_);
    g_object_unref(fixed_);
    // The hidden radio buttons were never put into a container, so no parent destroys them.
    for (GtkWidget* hidden : hiddenRadios_) {
      gtk_widget_destroy(hidden);
      g_object_unref(hidden);
    }
  }

  GtkWidget* Root() const { return fixed_; }
  DialogHandle Dialog() const { return dialog_; }

  // Runs the dialog in a window of its own until it ends.
  void RunModal(UiOwner owner) {
    toplevel_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(toplevel_);
    gtk_window_set_title(win, GtkText(dialog_->caption).c_str());
    gtk_window_set_resizable(win, FALSE);
    GtkPlaceForOwner(win, owner, dialog_->centred);
    if (dialog_->topmost) gtk_window_set_keep_above(win, TRUE);
    gtk_container_add(GTK_CONTAINER(toplevel_), fixed_);
    g_signal_connect(toplevel_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(toplevel_, "key-press-event", G_CALLBACK(OnKey), this);
    gtk_style_context_add_class(gtk_widget_get_style_context(toplevel_), "sky-dialog");
    for (size_t i = 0; i < widgets_.size(); ++i) {
      if (C(i).tmpl.kind == ControlKind::kPushButton && (C(i).tmpl.style & kCtlDefaultButton)) {
        // GTK expects a default widget to be marked as able to be one; Refresh did that when the
        // view was built.
        gtk_window_set_default(win, widgets_[i]);
      }
    }
    gtk_widget_show_all(toplevel_);
    FocusFirst();
    // The dialog may have ended before any loop existed, for example during WM_INITDIALOG. Ended
    // had nothing to quit then, and a loop started now would wait for an end that has already
    // passed.
    if (!dialog_->ended) {
      loop_ = g_main_loop_new(nullptr, FALSE);
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
      loop_ = nullptr;
    }
    // From here on, signals and model changes are ignored. The window is just hidden; the
    // destructor destroys it.
    closing_ = true;
    gtk_widget_hide(toplevel_);
  }

  // Small changes show at once. Rows are rebuilt once after a run of
  // additions (a procedure may add hundreds); until then every change of that
  // control waits with them, so that a selection lands on the new rows.
  void ControlChanged(size_t index, uint32_t changes) override {
    if (closing_ || index >= widgets_.size()) return;
    // Once rows are waiting, a later selection change joins them. If a procedure adds 300 rows and
    // then selects row 5, the bits add up and a single refresh builds the rows and then selects.
    bool waiting = !pending_.empty() && pending_[index] != 0;
    if (!(changes & kChangeItems) && !waiting) {
      Refresh(index, changes);
      return;
    }
    if (pending_.empty()) pending_.assign(widgets_.size(), 0);
    pending_[index] |= changes;
    // One idle call serves all waiting controls. Its priority puts it ahead of GTK's own layout
    // and drawing, so the old rows are not painted in between.
    if (!idle_) idle_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, OnIdle, this, nullptr);
  }

  void CaptionChanged() override {
    // A view used as a property sheet page has no window of its own, so there is nothing to
    // update.
    if (toplevel_) {
      gtk_window_set_title(GTK_WINDOW(toplevel_), GtkText(dialog_->caption).c_str());
      gtk_window_set_keep_above(GTK_WINDOW(toplevel_), dialog_->topmost);
    }
  }

  void Ended() override {
    // Only the loop is stopped here; RunModal carries on after it and closes the window. Without a
    // running loop, RunModal's own test of the ended flag takes over.
    if (loop_ && g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
  }

 private:
  Control& C(size_t i) { return dialog_->controls[i]; }
  int Id(size_t i) { return dialog_->controls[i].tmpl.id; }
  // True while signals come from the view's own updates or from closing down, not from a person.
  bool Quiet() const { return closing_ || updating_ > 0; }

  // Creates the widget, connects its signals and places it, but leaves text, check state and rows
  // to Refresh. That way the first display and later changes use the same code.
  void Build(size_t i) {
    const ControlTemplate& t = C(i).tmpl;
    int w = DluToPixelsX(t.width), h = DluToPixelsY(t.height);
    GtkWidget* widget = nullptr;
    GtkWidget* outer = nullptr;
    bindings_[i] = Binding{this, i};
    gpointer bind = &bindings_[i];
    switch (t.kind) {
      case ControlKind::kStatic: {
        widget = gtk_label_new(nullptr);
        gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
        gtk_label_set_xalign(GTK_LABEL(widget), (t.style & kCtlCentred) ? 0.5f : 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
        // The alignment above places the text block as a whole; wrapped lines need this to be
        // centred among themselves.
        if (t.style & kCtlCentred) gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
        break;
      }
      case ControlKind::kGroupBox:
        widget = gtk_frame_new(nullptr);
        break;
      case ControlKind::kPushButton:
        widget = gtk_button_new_with_label("");
        g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), bind);
        break;
      case ControlKind::kCheckBox:
        widget = gtk_check_button_new_with_label("");
        g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), bind);
        break;
      case ControlKind::kRadioButton: {
        // One GTK group per run of radio buttons, as the model groups them,
        // plus a hidden member that is active while none of them is checked.
        bool starts = i == 0 || (t.style & kCtlGroup) ||
                      C(i - 1).tmpl.kind != ControlKind::kRadioButton;
        if (starts || !radioHidden_) {
          radioHidden_ = gtk_radio_button_new(nullptr);
          // This button is never placed in a container, so the view takes the reference itself and
          // gives it up in the destructor.
          g_object_ref_sink(radioHidden_);
          hiddenRadios_.push_back(radioHidden_);
        }
        widget = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(radioHidden_), "");
        // Kept by index so that Refresh can clear this group and OnRadioToggled can tell which
        // buttons belong together.
        radioGroupOf_[i] = radioHidden_;
        g_signal_connect(widget, "toggled", G_CALLBACK(OnRadioToggled), bind);
        break;
      }
      case ControlKind::kEdit:
        widget = gtk_entry_new();
        if (t.style & kCtlPassword) gtk_entry_set_visibility(GTK_ENTRY(widget), FALSE);
        if (t.style & kCtlReadOnly) gtk_editable_set_editable(GTK_EDITABLE(widget), FALSE);
        if (t.style & kCtlDigitsOnly) {
          // The null user data matters: OnInsertDigits blocks itself by function and data, and
          // both must match this connection.
          g_signal_connect(widget, "insert-text", G_CALLBACK(OnInsertDigits), nullptr);
        }
        // Lowers the width that the entry asks for by default, so that the template's size
        // decides.
        gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
        g_signal_connect(widget, "changed", G_CALLBACK(OnEntryChanged), bind);
        // Gets the view instead of a binding, because Enter concerns the dialog and not one
        // control.
        g_signal_connect(widget, "activate", G_CALLBACK(OnActivate), this);
        break;
      case ControlKind::kComboBox:
        widget = (t.style & kCtlEditableCombo) ? gtk_combo_box_text_new_with_entry()
                                               : gtk_combo_box_text_new();
        if (t.style & kCtlEditableCombo) {
          GtkWidget* entry = gtk_bin_get_child(GTK_BIN(widget));
          gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
        }
        g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), bind);
        // The template's height includes the dropped-down list.
        h = DluToPixelsY(std::min(t.height, 14));
        break;
      case ControlKind::kListBox: {
        GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
        widget = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        // The tree view holds its own reference to the store, so this one is given up.
        g_object_unref(store);
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(widget), FALSE);
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(widget), -1, "", cell, "text", 0,
                                                    nullptr);
        GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(widget));
        gtk_tree_selection_set_mode(sel, (t.style & kCtlMultiSelect) ? GTK_SELECTION_MULTIPLE
                                                                     : GTK_SELECTION_SINGLE);
        g_signal_connect(sel, "changed", G_CALLBACK(OnListSelection), bind);
        g_signal_connect(widget, "row-activated", G_CALLBACK(OnRowActivated), bind);
        // The scrolled window is what gets placed, sized and disabled, while the tree inside it
        // holds the rows. That is why outer_ is kept apart from widgets_.
        outer = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(
            GTK_SCROLLED_WINDOW(outer),
            (t.style & kCtlHScroll) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
            GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(outer), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(outer), widget);
        break;
      }
      case ControlKind::kTrackbar:
        // The range is provisional; Refresh sets the model's limits.
        widget = gtk_scale_new_with_range((t.style & kCtlVertical) ? GTK_ORIENTATION_VERTICAL
                                                                   : GTK_ORIENTATION_HORIZONTAL,
                                          0, 100, 1);
        gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
        gtk_scale_set_digits(GTK_SCALE(widget), 0);
        gtk_range_set_round_digits(GTK_RANGE(widget), 0);
        g_signal_connect(widget, "value-changed", G_CALLBACK(OnScale), bind);
        break;
    }
    if (!outer) outer = widget;
    gtk_widget_set_size_request(outer, w, h);
    gtk_fixed_put(GTK_FIXED(fixed_), outer, DluToPixelsX(t.x), DluToPixelsY(t.y));
    widgets_[i] = widget;
    outer_[i] = outer;
  }

  void Refresh(size_t i, uint32_t changes) {
    // Setting a widget sends the same signals as a person's action. While this count is above
    // zero, the handlers ignore them. A count, unlike a flag, stays raised through a nested
    // refresh.
    ++updating_;
    Control& c = C(i);
    GtkWidget* w = widgets_[i];
    // Applied to the outer widget, so that a list's scroll bars are disabled with its rows.
    if (changes & kChangeEnabled) gtk_widget_set_sensitive(outer_[i], c.enabled);
    switch (c.tmpl.kind) {
      case ControlKind::kStatic:
        if (changes & kChangeText) gtk_label_set_text(GTK_LABEL(w), GtkText(c.text).c_str());
        break;
      case ControlKind::kGroupBox:
        if (changes & kChangeText) {
          // A null label removes the title altogether. The converted string lasts until the call
          // is over, so its pointer may be passed directly.
          gtk_frame_set_label(GTK_FRAME(w), c.text.empty() ? nullptr : GtkText(c.text).c_str());
        }
        break;
      case ControlKind::kPushButton:
        if (changes & kChangeText) SetButtonText(w, c.text);
        if (c.tmpl.style & kCtlDefaultButton) gtk_widget_set_can_default(w, TRUE);
        break;
      case ControlKind::kCheckBox:
        if (changes & kChangeText) SetButtonText(w, c.text);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c.checked == BST_CHECKED);
        break;
      case ControlKind::kRadioButton: {
        if (changes & kChangeText) SetButtonText(w, c.text);
        if (c.checked == BST_CHECKED) {
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
        } else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) {
          // GTK cannot clear a radio button; activate the group's hidden one.
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radioGroupOf_[i]), TRUE);
        }
        break;
      }
      case ControlKind::kEdit:
        if (changes & kChangeText) {
          std::string shown = GtkText(c.text);
          // When a person types, the model's change comes straight back here with the same text.
          // Skipping it leaves the cursor where it is.
          if (shown != gtk_entry_get_text(GTK_ENTRY(w))) gtk_entry_set_text(GTK_ENTRY(w), shown.c_str());
        }
        break;
      case ControlKind::kComboBox: {
        if (changes & kChangeItems) {
          // Removing the rows also drops GTK's active row, so the selection is set again below.
          gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w));
          for (const ListItem& item : c.items) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), GtkText(item.text).c_str());
          }
        }
        int sel = -1;
        for (size_t k = 0; k < c.items.size(); ++k) {
          if (c.items[k].selected) { sel = static_cast<int>(k); break; }
        }
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(w)) != sel) {
          gtk_combo_box_set_active(GTK_COMBO_BOX(w), sel);
        }
        // This comes after the active row is set, because choosing a row writes its text into the
        // entry. The model's text has the last word.
        if (c.tmpl.style & kCtlEditableCombo) {
          GtkEntry* entry = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(w)));
          std::string shown = GtkText(c.text);
          if (shown != gtk_entry_get_text(entry)) gtk_entry_set_text(entry, shown.c_str());
        }
        break;
      }
      case ControlKind::kListBox: {
        GtkTreeView* tree = GTK_TREE_VIEW(w);
        GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(tree));
        if (changes & kChangeItems) {
          // Rows as wide as the extent scroll sideways in a list that may.
          GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, 0);
          // Set on each rebuild, which is why the model reports a new extent as a change of rows.
          if (column) gtk_tree_view_column_set_min_width(column, c.horizontalExtent);
          gtk_list_store_clear(store);
          for (const ListItem& item : c.items) {
            GtkTreeIter it;
            gtk_list_store_insert_with_values(store, &it, -1, 0, GtkText(item.text).c_str(), -1);
          }
        }
        GtkTreeSelection* sel = gtk_tree_view_get_selection(tree);
        // The selection is rebuilt from the model on each refresh. The passing empty state is not
        // reported, because the handler is quiet.
        gtk_tree_selection_unselect_all(sel);
        for (size_t k = 0; k < c.items.size(); ++k) {
          if (!c.items[k].selected) continue;
          GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(k), -1);
          gtk_tree_selection_select_path(sel, path);
          gtk_tree_path_free(path);
        }
        // Scrolling waits for a realized tree and for a row to scroll to. The alignment of 0 puts
        // that row at the top edge.
        if ((changes & kChangeTopIndex) && !c.items.empty() && gtk_widget_get_realized(w)) {
          GtkTreePath* path = gtk_tree_path_new_from_indices(c.topIndex, -1);
          gtk_tree_view_scroll_to_cell(tree, path, nullptr, TRUE, 0.0f, 0.0f);
          gtk_tree_path_free(path);
        }
        break;
      }
      case ControlKind::kTrackbar: {
        const TrackbarState& t = c.trackbar;
        GtkRange* range = GTK_RANGE(w);
        // The slider is given a span of at least one: a range of 5 to 5 is shown as 5 to 6. The
        // model still clamps to 5, so moving the slider brings it back.
        gtk_range_set_range(range, t.minimum, t.maximum > t.minimum ? t.maximum : t.minimum + 1);
        // The model allows steps of 0; the slider gets at least 1.
        gtk_range_set_increments(range, std::max(1, t.lineSize), std::max(1, t.pageSize));
        gtk_range_set_value(range, t.position);
        gtk_scale_clear_marks(GTK_SCALE(w));
        // A frequency of 0 must not reach the loop, which would then never advance. A range of 0
        // to 100 with frequency 25 gets marks at 0, 25, 50, 75 and 100.
        if (!(c.tmpl.style & kCtlNoTicks) && (c.tmpl.style & kCtlAutoTicks) && t.tickFrequency > 0) {
          for (int v = t.minimum; v <= t.maximum; v += t.tickFrequency) {
            gtk_scale_add_mark(GTK_SCALE(w), v, GTK_POS_BOTTOM, nullptr);
          }
        }
        break;
      }
    }
    --updating_;
  }

  static void SetButtonText(GtkWidget* button, const std::string& text) {
    // Underlines must be switched on for GTK to read the access key mark in the label.
    gtk_button_set_use_underline(GTK_BUTTON(button), TRUE);
    gtk_button_set_label(GTK_BUTTON(button), GtkMnemonicText(text).c_str());
  }

  void FocusFirst() {
    for (size_t i = 0; i < widgets_.size(); ++i) {
      ControlKind k = C(i).tmpl.kind;
      // The first enabled edit field gets the focus. If there is none, the choice is left to GTK.
      if (k == ControlKind::kEdit && C(i).enabled) {
        gtk_widget_grab_focus(widgets_[i]);
        return;
      }
    }
  }

  // After the person acted, the model may have said otherwise (a check box
  // that is not automatic): show the model's state again.
  void Resync(size_t i) {
    // The full mask includes kChangeItems, so ControlChanged puts the refresh off to the idle
    // call, when GTK has finished with the signal being handled. The dialog is tested because the
    // procedure may have destroyed it.
    if (IsDialog(dialog_) && !closing_ && i < widgets_.size()) ControlChanged(i, ~0u);
  }

  static gboolean OnIdle(gpointer data) {
    auto* self = static_cast<GtkDialogView*>(data);
    // Cleared before refreshing, since this source ends when the function returns; a later change
    // must be able to start a new one.
    self->idle_ = 0;
    std::vector<uint32_t> pending;
    // The list is taken over whole, which leaves pending_ empty. A change that arrives from now on
    // is then judged afresh and does not join work that is already under way.
    pending.swap(self->pending_);
    for (size_t i = 0; i < pending.size(); ++i) {
      if (pending[i]) self->Refresh(i, pending[i]);
    }
    return G_SOURCE_REMOVE;
  }

  static void OnClicked(GtkButton*, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (b->view->Quiet()) return;
    ClickDialogButton(b->view->dialog_, b->view->Id(b->index));
  }

  static void OnToggled(GtkToggleButton*, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (b->view->Quiet()) return;
    // GTK has already flipped the box by now. An automatic one is flipped in the model too; for a
    // manual one the model may disagree, and Resync puts the widget back.
    GtkDialogView* view = b->view;
    size_t index = b->index;
    ClickDialogButton(view->dialog_, view->Id(index));
    view->Resync(index);
  }

  // Only the button that became active speaks; the one GTK cleared is quiet.
  static void OnRadioToggled(GtkToggleButton* button, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    // Choosing one radio button toggles two, the new one and the old. Passing on both would send
    // the procedure two clicks.
    if (b->view->Quiet() || !gtk_toggle_button_get_active(button)) return;
    GtkDialogView* view = b->view;
    size_t index = b->index;
    ClickDialogButton(view->dialog_, view->Id(index));
    // Show the model's group again (a manual radio button may stay clear).
    for (size_t k = 0; k < view->widgets_.size(); ++k) {
      // The count test comes first because looking up a missing index with [] would add an empty
      // entry for it.
      if (view->radioGroupOf_.count(k) && view->radioGroupOf_[k] == view->radioGroupOf_[index]) {
        view->Resync(k);
      }
    }
  }

  static void OnEntryChanged(GtkEditable* editable, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (b->view->Quiet()) return;
    // The model may filter the text. If what it keeps differs from the entry, Refresh writes the
    // model's version back.
    TypeDialogItemText(b->view->dialog_, b->view->Id(b->index),
                       gtk_entry_get_text(GTK_ENTRY(editable)));
  }

  // Typed or pasted text keeps only its digits.
  static void OnInsertDigits(GtkEditable* editable, const gchar* text, gint length,
                             gint* position, gpointer) {
    std::string digits;
    for (gint k = 0; k < length; ++k) {
      if (g_ascii_isdigit(text[k])) digits += text[k];
    }
    // Text made up of digits goes on to GTK's normal insertion. For "12a" the lengths are 2 and 3,
    // so that insertion is stopped and "12" is put in below.
    if (static_cast<gint>(digits.size()) == length) return;
    g_signal_stop_emission_by_name(editable, "insert-text");
    if (digits.empty()) {
      gtk_widget_error_bell(GTK_WIDGET(editable));
      return;
    }
    // Keeps this handler out of the insertion it makes itself. The function and the null data must
    // be those used in g_signal_connect.
    g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(OnInsertDigits), nullptr);
    // Passing position on lets GTK move it past the inserted digits, so the cursor ends up behind
    // them.
    gtk_editable_insert_text(editable, digits.c_str(), static_cast<gint>(digits.size()), position);
    g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(OnInsertDigits),
                                      nullptr);
  }

  static void OnActivate(GtkEntry*, gpointer data) {
    auto* self = static_cast<GtkDialogView*>(data);
    // A property sheet page has no window of its own, so Enter in one of its fields presses
    // nothing.
    if (!self->Quiet() && self->toplevel_) PressDialogEnter(self->dialog_);
  }

  static void OnComboChanged(GtkComboBox* combo, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (b->view->Quiet()) return;
    int id = b->view->Id(b->index);
    int active = gtk_combo_box_get_active(combo);
    // An active row means that a row was picked. Typing into the entry leaves no active row, and
    // the entry's text is passed on instead.
    if (active >= 0) {
      ChooseListItem(b->view->dialog_, id, active);
    } else if (gtk_combo_box_get_has_entry(combo)) {
      GtkEntry* entry = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo)));
      TypeDialogItemText(b->view->dialog_, id, gtk_entry_get_text(entry));
    }
  }

  static void OnListSelection(GtkTreeSelection* sel, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (b->view->Quiet()) return;
    GList* rows = gtk_tree_selection_get_selected_rows(sel, nullptr);
    std::vector<int> picked;
    for (GList* r = rows; r; r = r->next) {
      // The list is flat, so the first number of a path is the row.
      gint* idx = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(r->data));
      if (idx) picked.push_back(idx[0]);
    }
    // The caller owns both the list and the paths in it. If no row is selected, picked stays empty
    // and the model's selection is cleared.
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    std::sort(picked.begin(), picked.end());
    SelectListItems(b->view->dialog_, b->view->Id(b->index), picked);
  }

  // GTK sends this for a double click and also for Enter on a row, so both arrive as LBN_DBLCLK.
  static void OnRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (b->view->Quiet()) return;
    gint* idx = gtk_tree_path_get_indices(path);
    if (idx) DoubleClickListItem(b->view->dialog_, b->view->Id(b->index), idx[0]);
  }

  static void OnScale(GtkRange* range, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (b->view->Quiet()) return;
    // The slider's value is a floating-point number: 41.6 counts as 42. If that is already the
    // model's position, no scroll messages are sent.
    int pos = static_cast<int>(std::lround(gtk_range_get_value(range)));
    if (pos == b->view->C(b->index).trackbar.position) return;
    // Keyboard and wheel moves change the value too, so they reach the procedure as a complete
    // drag.
    DragTrackbar(b->view->dialog_, b->view->Id(b->index), pos);
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkDialogView*>(data);
    if (!self->closing_) CloseDialog(self->dialog_);
    return TRUE;  // the model decides; the window goes when the dialog ends
  }

  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkDialogView*>(data);
    if (self->closing_) return FALSE;
    if (event->keyval == GDK_KEY_Escape) {
      // Returning TRUE after this keeps Escape from the widgets. Other keys return FALSE and go on
      // to them.
      PressDialogEscape(self->dialog_);
      return TRUE;
    }
    return FALSE;
  }

  DialogHandle dialog_;
  GtkWidget* fixed_ = nullptr;
  // Set by RunModal only; null in a view that serves as a property sheet page.
  GtkWidget* toplevel_ = nullptr;
  // Not null only while RunModal waits in it.
  GMainLoop* loop_ = nullptr;
  std::vector<GtkWidget*> widgets_;
  // What is placed on the layout: the scrolled window of a list, otherwise the same widget as in
  // widgets_.
  std::vector<GtkWidget*> outer_;
  std::vector<Binding> bindings_;
  // Change bits by control index that wait for the idle call; empty while nothing waits.
  std::vector<uint32_t> pending_;
  guint idle_ = 0;
  int updating_ = 0;
  bool closing_ = false;
  // The hidden button of the group being built; Build carries it from one radio button to the
  // next.
  GtkWidget* radioHidden_ = nullptr;
  std::vector<GtkWidget*> hiddenRadios_;
  std::unordered_map<size_t, GtkWidget*> radioGroupOf_;

  // The sheet sets closing_ on its pages before it destroys their widgets.
  friend class GtkSheetView;
};

// A property sheet: a notebook of page views and the sheet's buttons.
class GtkSheetView {
 public:
  // Each page gets a tab and an empty box at once, while its view waits until the model has
  // created the page. Sync fills the boxes, here for the first time and then after each action on
  // the sheet.
  GtkSheetView(PropertySheetHandle sheet, UiOwner owner) : sheet_(sheet) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(window_), "sky-dialog");
    GtkWindow* win = GTK_WINDOW(window_);
    gtk_window_set_resizable(win, FALSE);
    GtkPlaceForOwner(win, owner);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 6);
    gtk_container_add(GTK_CONTAINER(window_), box);
    notebook_ = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(box), notebook_, TRUE, TRUE, 0);
    int count = GetPropertySheetPageCount(sheet);
    holders_.assign(count, nullptr);
    views_.resize(count);
    for (int i = 0; i < count; ++i) {
      holders_[i] = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      GtkWidget* tab = gtk_label_new(GtkText(TabText(i)).c_str());
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), holders_[i], tab);
    }
    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    GtkWidget* ok = gtk_button_new_with_label("OK");
    GtkWidget* cancel = gtk_button_new_with_label("Cancel");
    gtk_container_add(GTK_CONTAINER(buttons), ok);
    gtk_container_add(GTK_CONTAINER(buttons), cancel);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnOk), this);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnCancel), this);
    if (sheet->header.applyButton) {
      apply_ = gtk_button_new_with_label("Apply");
      gtk_container_add(GTK_CONTAINER(buttons), apply_);
      g_signal_connect(apply_, "clicked", G_CALLBACK(OnApply), this);
      // A page's own controls talk to its procedure without passing through Sync, so the Apply
      // button's state is polled ten times a second.
      applyTimer_ = g_timeout_add(100, OnApplyTimer, this);
    }
    // Connected after the pages were added, because GTK also sends switch-page when the first page
    // goes in, and that is not a person's choice.
    g_signal_connect(notebook_, "switch-page", G_CALLBACK(OnSwitchPage), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
    gtk_window_set_title(win, GtkText(sheet->header.caption).c_str());
    Sync();
  }

  ~GtkSheetView() {
    if (applyTimer_) g_source_remove(applyTimer_);
    // The pages' handlers must be quiet before the window takes their widgets down. The views
    // themselves go afterwards; their references keep the root widgets valid until then.
    for (auto& v : views_) {
      if (v) v->closing_ = true;
    }
    gtk_widget_destroy(window_);
    views_.clear();
  }

  void Run() {
    gtk_widget_show_all(window_);
    loop_ = g_main_loop_new(nullptr, FALSE);
    // If the sheet has already ended, nothing would stop the loop again, so it is not started.
    if (!IsPropertySheetEnded(sheet_)) g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    gtk_widget_hide(window_);
  }

 private:
  // Read from the sheet's header, because the page's dialog may not have been created yet.
  std::string TabText(int i) { return sheet_->header.pages[i].dialog.caption; }

  // Shows the model's current page, building views of newly created pages.
  void Sync() {
    // Changing the notebook's page below sends switch-page, and OnSwitchPage must not take that
    // for a click on a tab.
    ++updating_;
    for (size_t i = 0; i < views_.size(); ++i) {
      DialogHandle page = GetPropertySheetPage(sheet_, static_cast<int>(i));
      if (page && !views_[i]) {
        views_[i] = std::make_unique<GtkDialogView>(page);
        gtk_box_pack_start(GTK_BOX(holders_[i]), views_[i]->Root(), TRUE, TRUE, 0);
        // A page that is added after the window was shown stays invisible until it is shown
        // itself.
        gtk_widget_show_all(holders_[i]);
      }
    }
    int current = GetPropertySheetCurrentPage(sheet_);
    // The notebook is set only when it differs from the model, and left alone when the model gives
    // a negative page number.
    if (current >= 0 && gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook_)) != current) {
      gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook_), current);
    }
    if (apply_) gtk_widget_set_sensitive(apply_, IsPropertySheetApplyEnabled(sheet_));
    --updating_;
    // Button handlers do not close the window. They change the model, and this test then ends Run
    // once the sheet has ended.
    if (IsPropertySheetEnded(sheet_) && loop_ && g_main_loop_is_running(loop_)) {
      g_main_loop_quit(loop_);
    }
  }

  static void OnSwitchPage(GtkNotebook* nb, GtkWidget*, guint page, gpointer data) {
    auto* self = static_cast<GtkSheetView*>(data);
    if (self->updating_) return;
    if (!SelectPropertySheetPage(self->sheet_, static_cast<int>(page))) {
      // GTK changes the page after the handlers have run, so stopping the signal keeps the old
      // page in front when the model refuses.
      g_signal_stop_emission_by_name(nb, "switch-page");
    }
    self->Sync();
  }

  static void OnOk(GtkButton*, gpointer data) {
    auto* self = static_cast<GtkSheetView*>(data);
    // The model decides whether the sheet may end. Sync then shows the page it is on or stops the
    // loop.
    PressPropertySheetOk(self->sheet_);
    self->Sync();
  }

  static void OnCancel(GtkButton*, gpointer data) {
    auto* self = static_cast<GtkSheetView*>(data);
    PressPropertySheetCancel(self->sheet_);
    self->Sync();
  }

  static void OnApply(GtkButton*, gpointer data) {
    auto* self = static_cast<GtkSheetView*>(data);
    PressPropertySheetApply(self->sheet_);
    self->Sync();
  }

  static gboolean OnApplyTimer(gpointer data) {
    auto* self = static_cast<GtkSheetView*>(data);
    if (self->apply_) {
      // Sets just the button and leaves pages and loop alone, unlike a full Sync.
      gtk_widget_set_sensitive(self->apply_, IsPropertySheetApplyEnabled(self->sheet_));
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    OnCancel(nullptr, data);
    // Closing counts as Cancel. TRUE keeps GTK from destroying the window, which the destructor
    // still needs.
    return TRUE;
  }

  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    OnCancel(nullptr, data);
    return TRUE;
  }

  PropertySheetHandle sheet_;
  GtkWidget* window_ = nullptr;
  GtkWidget* notebook_ = nullptr;
  GtkWidget* apply_ = nullptr;
  std::vector<GtkWidget*> holders_;
  // One place per page, null until Sync finds that the page has been created.
  std::vector<std::unique_ptr<GtkDialogView>> views_;
  GMainLoop* loop_ = nullptr;
  guint applyTimer_ = 0;
  int updating_ = 0;
};

}  // namespace

GtkWindow* GtkWindowOfDialog(DialogHandle dialog) {
  auto it = Views().find(dialog);
  if (it == Views().end()) return nullptr;
  // For a layout that is not in a window yet, GTK returns the topmost widget it finds, so the
  // result is tested before it is used as a window.
  GtkWidget* top = gtk_widget_get_toplevel(it->second->Root());
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

void GtkRunModalDialog(UiOwner owner, DialogHandle dialog) {
  GtkTerminationWatch watch;
  {
    // The inner block destroys the view and its window before the events are flushed, so that the
    // flush also covers the window's removal. The dialog itself is left to the caller.
    GtkDialogView view(dialog);
    view.RunModal(owner);
  }
  GtkFlushEvents();
}

void GtkRunPropertySheet(UiOwner owner, PropertySheetHandle sheet) {
  GtkTerminationWatch watch;
  {
    // The view is scoped as in GtkRunModalDialog, so the sheet's window is gone before the flush.
    GtkSheetView view(sheet, owner);
    view.Run();
  }
  GtkFlushEvents();
}

}  // namespace plat
