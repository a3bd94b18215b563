// The shell's own pickers (IFileOpenDialog, IFileSaveDialog). Qt's QFileDialog would show the
// same dialogs but writes its history below HKCU\Software\QtProject on every close, and this
// program only ever reads the registry.
#include <shobjidl.h>
#include <windows.h>

#include <QWidget>

#include "app/pickers.h"

namespace tessaroll {

namespace {

// Owns one COM interface pointer.
template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ~ComPointer() {
    if (pointer_) {
      pointer_->Release();
    }
  }
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  Interface** out() { return &pointer_; }
  void** out_void() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// COM on this thread for the time of one dialog. Qt has normally initialised it already (as a
// single-threaded apartment); then this only counts up and down.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result_)) {
      CoUninitialize();
    }
  }

 private:
  HRESULT result_;
};

std::wstring wide(const QString& text) {
  return text.toStdWString();
}

HWND owner_of(QWidget* parent) {
  return parent ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
}

// Shows the dialog and gives the file-system path of its result; no value when the user
// cancelled or the dialog could not be shown.
std::optional<QString> show_and_take_result(IFileDialog* dialog, QWidget* parent) {
  if (FAILED(dialog->Show(owner_of(parent)))) {  // includes ERROR_CANCELLED
    return std::nullopt;
  }
  ComPointer<IShellItem> item;
  if (FAILED(dialog->GetResult(item.out()))) {
    return std::nullopt;
  }
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
    return std::nullopt;
  }
  const QString result = QString::fromWCharArray(path);
  CoTaskMemFree(path);
  return result;
}

void add_options(IFileDialog* dialog, FILEOPENDIALOGOPTIONS options) {
  FILEOPENDIALOGOPTIONS current = 0;
  if (SUCCEEDED(dialog->GetOptions(&current))) {
    dialog->SetOptions(current | options);
  }
}

}  // namespace

std::optional<QString> pick_folder(QWidget* parent, const QString& title,
                                   const QString& initial_folder) {
  const ComApartment apartment;
  ComPointer<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, dialog.out_void()))) {
    return std::nullopt;
  }
  add_options(dialog.get(), FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(wide(title).c_str());
  if (!initial_folder.isEmpty()) {
    ComPointer<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(wide(initial_folder).c_str(), nullptr, IID_IShellItem,
                                              folder.out_void()))) {
      dialog->SetFolder(folder.get());
    }
  }
  return show_and_take_result(dialog.get(), parent);
}

std::optional<QString> pick_save_file(QWidget* parent, const SaveFileRequest& request) {
  const ComApartment apartment;
  ComPointer<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileSaveDialog, dialog.out_void()))) {
    return std::nullopt;
  }
  add_options(dialog.get(), FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(wide(request.title).c_str());
  // "CSV-Datei (*.csv)": the shell shows the name and filters by the pattern.
  const std::wstring type_name = wide(request.filter.section(QStringLiteral(" ("), 0, 0));
  const std::wstring pattern = wide(QStringLiteral("*.") + request.default_suffix);
  const COMDLG_FILTERSPEC file_type{type_name.c_str(), pattern.c_str()};
  dialog->SetFileTypes(1, &file_type);
  dialog->SetDefaultExtension(wide(request.default_suffix).c_str());
  dialog->SetFileName(wide(request.initial_name).c_str());
  return show_and_take_result(dialog.get(), parent);
}

}  // namespace tessaroll
