/*
 * Records and function types that pass between the host debugger and the Vardek driver.
 *
 * The offsets are those of a 32-bit host; a 32-bit build meets them exactly. A 64-bit build
 * keeps the field order with pointer-sized, naturally aligned pointer fields. Both layouts
 * are checked at the end of this file.
 *
 * This header is plain C so that hosts in any language can mirror it.
 */
#ifndef VARDEK_HOST_INTERFACE_H
#define VARDEK_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VARDEK_CALL __cdecl
#else
#define VARDEK_CALL
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#define VARDEK_HOST_32BIT 1
#else
#define VARDEK_HOST_32BIT 0
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Memory access (AG_MemAcc, AG_MemAtt) ------------------------------------------------ */

/* Top byte of an encoded target address: the memory space. */
enum {
  VARDEK_SPACE_DATA = 0xF0,  /* internal RAM below 0x80, SFRs from 0x80 */
  VARDEK_SPACE_IDATA = 0xF3, /* internal RAM, indirect */
  VARDEK_SPACE_XDATA = 0x01, /* external RAM, 64 KB pages in bits 16..23 */
  VARDEK_SPACE_PDATA = 0xFE, /* external RAM addressed by 8 bits */
  VARDEK_SPACE_CODE = 0xFF   /* code; any other tag is code too */
};

typedef struct AddressRecord {
  uint32_t address;      /* in: encoded address */
  uint32_t errorAddress; /* out: 0, or the failing request's start address tagged with its space */
} AddressRecord;

typedef struct AttributeRequest {
  union {
    uint32_t address;        /* in: encoded address */
    uint16_t* attributeWord; /* out of code 2: the address's attribute word, or null */
  } at;
  uint32_t result; /* out */
  uint32_t count;  /* in */
} AttributeRequest;

/* ---- Registers (AG_RegAcc, AG_AllReg, register view) ------------------------------------- */

#pragma pack(push, 1)
typedef struct RegisterRecord {
  uint8_t r[8];       /* R0..R7 of the bank selected by PSW bits 3 and 4 */
  uint8_t unused0[8]; /* carried along unchanged */
  uint32_t pc;        /* bits 0..15 PC, 16..23 as the link reports, top byte 0xFF */
  uint8_t sp;
  uint8_t psw;
  uint8_t b;
  uint8_t acc;
  uint8_t dpl;
  uint8_t dph;
  uint8_t p0;
  uint8_t p1;
  uint8_t p2;
  uint8_t p3;
  uint8_t unused1[12]; /* carried along unchanged */
} RegisterRecord;

typedef struct RegisterViewGroup {
  uint8_t byte0;
  uint8_t byte1;
  const char* name;
} RegisterViewGroup;

typedef struct RegisterViewItem {
  uint8_t one;   /* 1 in every item */
  uint8_t group; /* group index */
  uint8_t zero;
  uint16_t id;           /* item identifier */
  char name[16];         /* zero-padded */
  uint8_t isPc;          /* 1 for the program counter item only */
  uint8_t isNamed;       /* 1 for every named item */
  uint8_t changed;       /* the value differs from the one shown before */
  uint8_t redraw;        /* the host should redraw the item */
  char valueText[32];    /* zero-ended */
  uint32_t lastValue;    /* last value formatted */
  uint32_t formatCookie; /* set to 0 whenever the value is formatted */
} RegisterViewItem;
#pragma pack(pop)

/* The value argument of AG_RegAcc and of the register view's change callback. */
typedef union RegisterValue {
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
} RegisterValue;

typedef void(VARDEK_CALL* GetRegisterValueFn)(RegisterViewItem* item, uint32_t request);
typedef uint32_t(VARDEK_CALL* SetRegisterValueFn)(RegisterViewItem* item,
                                                  const RegisterValue* value);

typedef struct RegisterViewDescriptor {
  uint32_t groupCount;
  uint32_t itemCount;
  const RegisterViewGroup* groups;
  RegisterViewItem* items;
  GetRegisterValueFn getValue;
  SetRegisterValueFn setValue;
} RegisterViewDescriptor;

/* ---- Breakpoints and run control --------------------------------------------------------- */

enum {
  VARDEK_BP_KIND_MASK = 0x0F,
  VARDEK_BP_EXECUTION = 0,
  VARDEK_BP_CONDITIONAL = 1,
  VARDEK_BP_ACCESS = 2,
  VARDEK_BP_ENABLED = 0x10
};

typedef struct HostBreakpoint {
  struct HostBreakpoint* next; /* null at the end of the list */
#if VARDEK_HOST_32BIT
  uint32_t reserved0;
#endif
  uint32_t flags;   /* bits 0..3 kind, bit 4 enabled */
  uint32_t address; /* encoded address, top byte 0xFF */
  uint32_t reserved1[6];
  int32_t passCount; /* stops the run when it is 1 */
  uint32_t reserved2[2];
  const char* command; /* zero-ended command text, or null */
} HostBreakpoint;

typedef struct SerialRecord {
  uint32_t channel; /* AG_Serial's second argument */
  uint32_t count;   /* its third argument */
  uint32_t unset0;
  uint32_t unset1;
  const void* data; /* its fourth argument */
} SerialRecord;

/* ---- Flash download ---------------------------------------------------------------------- */

typedef struct DownloadBlock {
  uint32_t start;  /* start address in code memory */
  uint32_t length; /* 0 marks the end of the download */
  const uint8_t* bytes;
  uint32_t total; /* bytes of the whole download */
} DownloadBlock;

enum { VARDEK_PROGRESS_START = 1, VARDEK_PROGRESS_END = 2, VARDEK_PROGRESS_PERCENT = 3 };

typedef struct ProgressRecord {
  uint32_t kind;
  uint32_t percent;
  uint32_t zero;
  uint32_t maximum;
  const char* label;
} ProgressRecord;

/* ---- Host callback, window and messages -------------------------------------------------- */

enum {
  VARDEK_CB_PROGRESS = 2,      /* argument: ProgressRecord* */
  VARDEK_CB_REGISTER_VIEW = 3, /* argument: RegisterViewDescriptor* */
  VARDEK_CB_COMMAND = 4,       /* argument: zero-ended command line */
  VARDEK_CB_OUTPUT_LINE = 8,   /* argument: zero-ended text */
  VARDEK_CB_NEXT_BLOCK = 15    /* argument: null or the last DownloadBlock; result: next one */
};

typedef uintptr_t(VARDEK_CALL* HostCallback)(uint32_t code, uintptr_t argument);

enum {
  VARDEK_MSG_SERIAL = 3,         /* lParam: SerialRecord*, sent */
  VARDEK_MSG_TARGET_GONE = 5,    /* lParam: 0, posted */
  VARDEK_MSG_PRINT_DOWNLOAD = 6, /* lParam: text, sent while a download is active */
  VARDEK_MSG_PRINT = 12          /* lParam: text, sent */
};

/* The host's main window. On Windows the driver is handed an HWND; elsewhere the window
 * handle given with request 0x30A points to this record. */
typedef struct HostWindow {
  void* context;
  void(VARDEK_CALL* post)(struct HostWindow* window, uint32_t message, uintptr_t wParam,
                          intptr_t lParam);
  intptr_t(VARDEK_CALL* send)(struct HostWindow* window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam);
} HostWindow;

/* ---- Menu and dialog slots --------------------------------------------------------------- */

struct MenuEntry;
struct DialogSlot;
typedef void(VARDEK_CALL* MenuFunction)(struct MenuEntry* entry);
typedef void(VARDEK_CALL* DialogUpdateFunction)(void);
typedef void(VARDEK_CALL* DialogCloseFunction)(struct DialogSlot* slot);
typedef void(VARDEK_CALL* UpdateDialogsFunction)(void);

typedef struct DialogSlot {
  uint32_t first; /* set to 0 by the close function */
  void* window;   /* window handle of the open dialog, null when closed */
  uint32_t third;
  int32_t left; /* last screen rectangle; left -1 = never closed yet */
  int32_t top;
  int32_t right;
  int32_t bottom;
  DialogUpdateFunction update;
  DialogCloseFunction close;
} DialogSlot;

typedef struct MenuEntry {
  int32_t kind; /* 1 an entry, -1 the end of the table */
  const char* text;
  MenuFunction function;
  uint32_t word3;
  uint32_t word4;
  DialogSlot* slot;
} MenuEntry;

/* ---- Setup records (DllUv3Cap, EnumUv351) ------------------------------------------------ */

typedef struct CapRequest {
  uint32_t reserved0;
  const char* name;      /* name text */
  uint32_t reserved1[3]; /* the host's own; the driver neither reads nor writes them */
  char* options;         /* option text; after OK overwritten whole ("-S%d -B%d -O%d", at most
                            42 bytes with its terminator, which every host's buffer holds) */
} CapRequest;

enum { VARDEK_ENUM_NAME_SIZE = 260, VARDEK_ENUM_OPTIONS_SIZE = 1284 };

typedef struct EnumRecord {
  char reserved0[1040];
  char name[VARDEK_ENUM_NAME_SIZE];       /* name text, in place */
  char options[VARDEK_ENUM_OPTIONS_SIZE]; /* option text, in place */
  const char* projectFolder;              /* folder of the command log */
} EnumRecord;

/* ---- User interface the host provides (non-Windows builds) ------------------------------- */

/* Message box types and answers, as the Windows message box has them. The buttons are
 * type & VARDEK_MB_BUTTONS, the default button (counted from 0) (type & VARDEK_MB_DEFBUTTONS) >> 8.
 */
enum {
  VARDEK_MB_OK = 0x00,
  VARDEK_MB_OKCANCEL = 0x01,
  VARDEK_MB_ABORTRETRYIGNORE = 0x02,
  VARDEK_MB_YESNOCANCEL = 0x03,
  VARDEK_MB_YESNO = 0x04,
  VARDEK_MB_RETRYCANCEL = 0x05,
  VARDEK_MB_BUTTONS = 0x0F,
  VARDEK_MB_ICONSTOP = 0x10,
  VARDEK_MB_ICONWARNING = 0x30,
  VARDEK_MB_DEFBUTTON2 = 0x100,
  VARDEK_MB_DEFBUTTON3 = 0x200,
  VARDEK_MB_DEFBUTTONS = 0xF00,
  VARDEK_IDOK = 1,
  VARDEK_IDCANCEL = 2,
  VARDEK_IDABORT = 3,
  VARDEK_IDRETRY = 4,
  VARDEK_IDIGNORE = 5,
  VARDEK_IDYES = 6,
  VARDEK_IDNO = 7
};

/* A dialog the driver runs. The host shows it from its template and reports what the user
 * does through the operations below; the driver keeps the dialog's state.
 *
 * How a host plays a dialog (a text form will do):
 *  - Showing: templateOf gives caption, font, size and the controls in template order. For
 *    each control the host reads, whenever it draws, isVisible (a hidden control is not shown
 *    and takes no input), getText (edits, labels, buttons), getCheck (check boxes),
 *    itemCount/getItemText/getSelection (drop-down lists and tab controls: the entries or tabs
 *    and the selected one, -1 for none), textColor, and itemPlacement (a control the driver
 *    moved at run time). focus names the control that has the input focus. Controls with id
 *    -1 are static decoration. Everything the host reads is driver state: read again after
 *    every action, because one action may change any control.
 *  - The user's actions: setText(id, whole new text) for a change of an edit (each keystroke
 *    is one change); click(id) for a push button or a check box (a check box toggles its tick
 *    first), click(VARDEK_IDOK) for Enter or the OK button, click(VARDEK_IDCANCEL) for Esc or
 *    Cancel; select(id, index) for a list or a tab; closeBox for the caption's close box;
 *    activate, moved and resized as the window manager reports them. An action on a hidden or
 *    unknown control is ignored. The driver may show message boxes, move the window or end the
 *    dialog from inside any action.
 *  - Modal (runModal): the host plays the dialog until endResult is non-zero and returns that
 *    result. The driver's handle stays valid until runModal returns.
 *  - Modeless (createWindow): the host keeps the window until the driver calls destroyWindow;
 *    after that the HostDialog pointer is gone and no operation may be called on it.
 *  - Messages: the driver's own changes to its controls never count as user actions. */
typedef struct HostDialog HostDialog;

/* Control styles (HostDialogControl.style): how the host draws and feeds a control. */
enum {
  VARDEK_STYLE_HIDDEN = 0x0001,       /* not shown when the dialog opens */
  VARDEK_STYLE_MULTILINE = 0x0002,    /* edit: several lines; button: caption may wrap */
  VARDEK_STYLE_READONLY = 0x0004,     /* edit: the user cannot change the text */
  VARDEK_STYLE_DIGITS_ONLY = 0x0008,  /* edit: accepts digits only */
  VARDEK_STYLE_AUTO_HSCROLL = 0x0010, /* edit: scrolls sideways while typing */
  VARDEK_STYLE_AUTO_VSCROLL = 0x0020, /* edit: scrolls down while typing */
  VARDEK_STYLE_VSCROLL = 0x0040,      /* vertical scroll bar */
  VARDEK_STYLE_SUNKEN = 0x0080,       /* thin sunken edge */
  VARDEK_STYLE_RIGHT = 0x0100,        /* text right-aligned */
  VARDEK_STYLE_CENTER = 0x0200,       /* text (group box: its title) centred */
  VARDEK_STYLE_FIXED_TABS = 0x0400,   /* tab control: tabs of one width */
  VARDEK_STYLE_HOT_TRACK = 0x0800,    /* tab control: highlights the tab under the pointer */
  VARDEK_STYLE_TOOLTIPS = 0x1000      /* tab control: tool tips */
};

/* Dialog styles (HostDialogTemplate.style). */
enum {
  VARDEK_DLG_POPUP = 0x0001,
  VARDEK_DLG_CAPTION = 0x0002,
  VARDEK_DLG_SYSMENU = 0x0004,
  VARDEK_DLG_MODALFRAME = 0x0008,
  VARDEK_DLG_SIZING = 0x0010, /* sizing frame */
  VARDEK_DLG_MINIMIZEBOX = 0x0020,
  VARDEK_DLG_MAXIMIZEBOX = 0x0040,
  VARDEK_DLG_VISIBLE = 0x0080 /* visible from its creation */
};

enum {
  VARDEK_CTL_STATIC = 1,
  VARDEK_CTL_BUTTON = 2, /* push button */
  VARDEK_CTL_DEFAULT_BUTTON = 3,
  VARDEK_CTL_CHECKBOX = 4, /* auto check box */
  VARDEK_CTL_GROUPBOX = 5,
  VARDEK_CTL_EDIT = 6,
  VARDEK_CTL_DROPDOWN = 7, /* drop-down list */
  VARDEK_CTL_TAB = 8,
  VARDEK_CTL_PICTURE = 9
};

typedef struct HostDialogControl {
  int32_t id;   /* -1 for controls without one */
  int32_t kind; /* VARDEK_CTL_* */
  const char* text;
  int16_t x, y, cx, cy; /* dialog units */
  uint32_t style;       /* VARDEK_STYLE_* */
} HostDialogControl;

typedef struct HostDialogTemplate {
  int32_t id; /* resource number */
  const char* caption;
  int16_t x, y, cx, cy;
  const char* font;
  int32_t pointSize;
  uint32_t style; /* VARDEK_DLG_* */
  int32_t controlCount;
  const HostDialogControl* controls;
} HostDialogTemplate;

typedef struct HostRect {
  int32_t left, top, right, bottom;
} HostRect;

typedef struct HostDialogOps {
  uint32_t size; /* sizeof(HostDialogOps) as the driver built it */
  const HostDialogTemplate*(VARDEK_CALL* templateOf)(HostDialog* dialog);
  /* What the host shows. */
  int32_t(VARDEK_CALL* isVisible)(HostDialog* dialog, int32_t id);
  int32_t(VARDEK_CALL* getText)(HostDialog* dialog, int32_t id, char* buffer, int32_t size);
  int32_t(VARDEK_CALL* getCheck)(HostDialog* dialog, int32_t id);
  int32_t(VARDEK_CALL* itemCount)(HostDialog* dialog, int32_t id);
  int32_t(VARDEK_CALL* getItemText)(HostDialog* dialog, int32_t id, int32_t index, char* buffer,
                                    int32_t size);
  int32_t(VARDEK_CALL* getSelection)(HostDialog* dialog, int32_t id);
  uint32_t(VARDEK_CALL* textColor)(HostDialog* dialog, int32_t id); /* 0x00BBGGRR, or ~0 */
  /* What the user does. */
  void(VARDEK_CALL* setText)(HostDialog* dialog, int32_t id, const char* text);
  void(VARDEK_CALL* click)(HostDialog* dialog,
                           int32_t id); /* buttons, check boxes; 1 OK, 2 Cancel */
  void(VARDEK_CALL* select)(HostDialog* dialog, int32_t id, int32_t index); /* lists, tabs */
  void(VARDEK_CALL* closeBox)(HostDialog* dialog);
  void(VARDEK_CALL* activate)(HostDialog* dialog, int32_t active);
  void(VARDEK_CALL* moved)(HostDialog* dialog, const HostRect* windowRect);
  void(VARDEK_CALL* resized)(HostDialog* dialog, const HostRect* windowRect, int32_t clientWidth,
                             int32_t clientHeight);
  /* 0 while the dialog runs; its result once it has ended. */
  intptr_t(VARDEK_CALL* endResult)(HostDialog* dialog);
  /* The window to create the dialog under, or null for none. */
  void*(VARDEK_CALL* parentOf)(HostDialog* dialog);
  /* Id of the control with the input focus, -1 for none. */
  int32_t(VARDEK_CALL* focus)(HostDialog* dialog);
  /* 1 and the control's client rectangle in pixels when the driver has moved it; 0 when the
   * template's position holds. */
  int32_t(VARDEK_CALL* itemPlacement)(HostDialog* dialog, int32_t id, HostRect* rect);
  /* 1 and the size the driver gave the control's items (a tab control's fixed tabs: width in
   * right, height in bottom, pixels); 0 when the host chooses. */
  int32_t(VARDEK_CALL* itemSize)(HostDialog* dialog, int32_t id, HostRect* size);
  /* The host names the window it shows a modal dialog in once the window exists, and null
   * once it has gone: the driver's message boxes from the dialog are owned by it. */
  void(VARDEK_CALL* setWindow)(HostDialog* dialog, void* window);
  /* How many times the driver has put the focus on a control. When it changes, the host
   * moves the focus to the control focus names, even when that is the control the focus was
   * last moved to (the same field failing its check again after the user left it). */
  uint32_t(VARDEK_CALL* focusCount)(HostDialog* dialog);
} HostDialogOps;

typedef struct HostUi {
  uint32_t size; /* sizeof(HostUi) as the host built it; later fields are read only if present */
  void* context;
  /* Returns the VARDEK_ID* of the button chosen. owner may be null. Without a host the
   * driver prints the text to standard error and takes the default button. */
  int32_t(VARDEK_CALL* messageBox)(void* context, void* owner, const char* text,
                                   const char* caption, uint32_t type);
  void(VARDEK_CALL* beep)(void* context, uint32_t type);
  /* Dispatches one waiting window message of the calling thread; 1 when there was one. */
  int32_t(VARDEK_CALL* dispatchMessage)(void* context);
  /* Returns 1 and fills path (zero-ended, at most pathSize bytes) when the user confirmed.
   * filter: pairs "description|pattern|", as "TEXT Files(*.txt)|*.txt|All Files|*.*|". */
  int32_t(VARDEK_CALL* saveFileDialog)(void* context, void* owner, const char* title,
                                       const char* filter, char* path, uint32_t pathSize);
  /* Runs a modal dialog until its endResult is non-zero; returns that result, -1 on failure.
   * Without a host the driver answers every modal dialog with Cancel. */
  intptr_t(VARDEK_CALL* runModal)(void* context, HostDialog* dialog, const HostDialogOps* ops);
  /* Creates a modeless dialog window; returns its handle, null on failure. */
  void*(VARDEK_CALL* createWindow)(void* context, HostDialog* dialog, const HostDialogOps* ops,
                                   int32_t visible);
  void(VARDEK_CALL* showWindow)(void* context, void* window, int32_t show);
  void(VARDEK_CALL* moveWindow)(void* context, void* window, const HostRect* rect);
  void(VARDEK_CALL* centerWindow)(void* context, void* window);
  void(VARDEK_CALL* getWindowRect)(void* context, void* window, HostRect* rect);
  void(VARDEK_CALL* redrawWindow)(void* context, void* window);
  void(VARDEK_CALL* destroyWindow)(void* context, void* window);
  /* The client area's size: left and top 0, right the width, bottom the height. */
  void(VARDEK_CALL* getClientRect)(void* context, void* window, HostRect* rect);
} HostUi;

/* ---- The exports ------------------------------------------------------------------------- */

#if defined(_WIN32)
#define VARDEK_EXPORT __declspec(dllexport)
#else
#define VARDEK_EXPORT __attribute__((visibility("default")))
#endif

VARDEK_EXPORT uint32_t VARDEK_CALL AG_Init(uint32_t code, uintptr_t argument);
VARDEK_EXPORT uint16_t VARDEK_CALL AG_MemAcc(uint32_t code, uint8_t* buffer, AddressRecord* address,
                                             uint32_t count);
VARDEK_EXPORT uint16_t VARDEK_CALL AG_MemAtt(uint32_t code, uint32_t attribute,
                                             AttributeRequest* request);
VARDEK_EXPORT uint16_t VARDEK_CALL AG_RegAcc(uint32_t code, uint32_t id, RegisterValue* value);
VARDEK_EXPORT uint16_t VARDEK_CALL AG_AllReg(uint32_t code, void* argument);
VARDEK_EXPORT uint32_t VARDEK_CALL AG_BpInfo(uint32_t code, uint32_t* address);
VARDEK_EXPORT HostBreakpoint* VARDEK_CALL AG_BreakFunc(uint32_t code, uint32_t value,
                                                       uint32_t* address, HostBreakpoint* record);
VARDEK_EXPORT uint32_t VARDEK_CALL AG_GoStep(uint32_t code, uint32_t count, uint32_t* address);
VARDEK_EXPORT uint32_t VARDEK_CALL AG_Serial(uint32_t code, uint32_t channel, uint32_t count,
                                             const void* data);
VARDEK_EXPORT uint32_t VARDEK_CALL AG_HistFunc(uint32_t code, int32_t index, int32_t direction);
VARDEK_EXPORT uint32_t VARDEK_CALL DllUv3Cap(uint32_t code, CapRequest* request);
VARDEK_EXPORT uint32_t VARDEK_CALL EnumUv351(EnumRecord* record, uint32_t code);
#if !defined(_WIN32)
/* Hands the driver the host's user interface; null restores the headless default. On Windows
 * the host's window system is the system's own and there is no such export. */
VARDEK_EXPORT void VARDEK_CALL SetHostUi(const HostUi* ui);
#endif

/* Function types of the exports, for hosts that load the driver at run time. */
typedef uint32_t(VARDEK_CALL* AG_InitFn)(uint32_t, uintptr_t);
typedef uint16_t(VARDEK_CALL* AG_MemAccFn)(uint32_t, uint8_t*, AddressRecord*, uint32_t);
typedef uint16_t(VARDEK_CALL* AG_MemAttFn)(uint32_t, uint32_t, AttributeRequest*);
typedef uint16_t(VARDEK_CALL* AG_RegAccFn)(uint32_t, uint32_t, RegisterValue*);
typedef uint16_t(VARDEK_CALL* AG_AllRegFn)(uint32_t, void*);
typedef uint32_t(VARDEK_CALL* AG_BpInfoFn)(uint32_t, uint32_t*);
typedef HostBreakpoint*(VARDEK_CALL* AG_BreakFuncFn)(uint32_t, uint32_t, uint32_t*,
                                                     HostBreakpoint*);
typedef uint32_t(VARDEK_CALL* AG_GoStepFn)(uint32_t, uint32_t, uint32_t*);
typedef uint32_t(VARDEK_CALL* AG_SerialFn)(uint32_t, uint32_t, uint32_t, const void*);
typedef uint32_t(VARDEK_CALL* AG_HistFuncFn)(uint32_t, int32_t, int32_t);
typedef uint32_t(VARDEK_CALL* DllUv3CapFn)(uint32_t, CapRequest*);
typedef uint32_t(VARDEK_CALL* EnumUv351Fn)(EnumRecord*, uint32_t);
typedef void(VARDEK_CALL* SetHostUiFn)(const HostUi*);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout checks ----------------------------------------------------------------------- */

#ifdef __cplusplus
#define VARDEK_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define VARDEK_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

VARDEK_STATIC_ASSERT(sizeof(AddressRecord) == 8, "AddressRecord");
VARDEK_STATIC_ASSERT(offsetof(AddressRecord, errorAddress) == 4, "AddressRecord.errorAddress");
VARDEK_STATIC_ASSERT(sizeof(RegisterRecord) == 42, "RegisterRecord is 42 bytes");
VARDEK_STATIC_ASSERT(offsetof(RegisterRecord, pc) == 16, "RegisterRecord.pc");
VARDEK_STATIC_ASSERT(offsetof(RegisterRecord, sp) == 20, "RegisterRecord.sp");
VARDEK_STATIC_ASSERT(offsetof(RegisterRecord, p3) == 29, "RegisterRecord.p3");
VARDEK_STATIC_ASSERT(offsetof(RegisterRecord, unused1) == 30, "RegisterRecord.unused1");
VARDEK_STATIC_ASSERT(sizeof(RegisterViewItem) == 65, "RegisterViewItem is 65 bytes");
VARDEK_STATIC_ASSERT(offsetof(RegisterViewItem, id) == 3, "RegisterViewItem.id");
VARDEK_STATIC_ASSERT(offsetof(RegisterViewItem, name) == 5, "RegisterViewItem.name");
VARDEK_STATIC_ASSERT(offsetof(RegisterViewItem, isPc) == 21, "RegisterViewItem.isPc");
VARDEK_STATIC_ASSERT(offsetof(RegisterViewItem, redraw) == 24, "RegisterViewItem.redraw");
VARDEK_STATIC_ASSERT(offsetof(RegisterViewItem, valueText) == 25, "RegisterViewItem.valueText");
VARDEK_STATIC_ASSERT(offsetof(RegisterViewItem, lastValue) == 57, "RegisterViewItem.lastValue");
VARDEK_STATIC_ASSERT(offsetof(RegisterViewItem, formatCookie) == 61, "RegisterViewItem.cookie");
VARDEK_STATIC_ASSERT(offsetof(RegisterViewGroup, name) == 2, "RegisterViewGroup.name");
VARDEK_STATIC_ASSERT(offsetof(HostBreakpoint, flags) == 8, "HostBreakpoint.flags");
VARDEK_STATIC_ASSERT(offsetof(HostBreakpoint, address) == 12, "HostBreakpoint.address");
VARDEK_STATIC_ASSERT(offsetof(HostBreakpoint, passCount) == 40, "HostBreakpoint.passCount");
VARDEK_STATIC_ASSERT(offsetof(EnumRecord, name) == 1040, "EnumRecord.name");
VARDEK_STATIC_ASSERT(offsetof(EnumRecord, options) == 1300, "EnumRecord.options");
VARDEK_STATIC_ASSERT(offsetof(EnumRecord, projectFolder) == 2584, "EnumRecord.projectFolder");
VARDEK_STATIC_ASSERT(offsetof(DownloadBlock, length) == 4, "DownloadBlock.length");
VARDEK_STATIC_ASSERT(offsetof(DownloadBlock, bytes) == 8, "DownloadBlock.bytes");
VARDEK_STATIC_ASSERT(offsetof(SerialRecord, unset1) == 12, "SerialRecord.unset1");
VARDEK_STATIC_ASSERT(offsetof(ProgressRecord, maximum) == 12, "ProgressRecord.maximum");
VARDEK_STATIC_ASSERT(offsetof(RegisterViewDescriptor, groups) == 8,
                     "RegisterViewDescriptor.groups");
VARDEK_STATIC_ASSERT(offsetof(MenuEntry, text) == sizeof(void*), "MenuEntry.text");

#if VARDEK_HOST_32BIT
/* The host's own offsets. */
VARDEK_STATIC_ASSERT(sizeof(AttributeRequest) == 12, "AttributeRequest");
VARDEK_STATIC_ASSERT(offsetof(AttributeRequest, count) == 8, "AttributeRequest.count");
VARDEK_STATIC_ASSERT(sizeof(RegisterViewGroup) == 6, "RegisterViewGroup is 6 bytes");
VARDEK_STATIC_ASSERT(offsetof(HostBreakpoint, command) == 52, "HostBreakpoint.command");
VARDEK_STATIC_ASSERT(sizeof(SerialRecord) == 20, "SerialRecord is five words");
VARDEK_STATIC_ASSERT(offsetof(DownloadBlock, total) == 12, "DownloadBlock.total");
VARDEK_STATIC_ASSERT(sizeof(ProgressRecord) == 20, "ProgressRecord is five words");
VARDEK_STATIC_ASSERT(sizeof(RegisterViewDescriptor) == 24, "RegisterViewDescriptor");
VARDEK_STATIC_ASSERT(sizeof(MenuEntry) == 24, "MenuEntry is six words");
VARDEK_STATIC_ASSERT(offsetof(MenuEntry, slot) == 20, "MenuEntry.slot");
VARDEK_STATIC_ASSERT(sizeof(DialogSlot) == 36, "DialogSlot is nine words");
VARDEK_STATIC_ASSERT(offsetof(DialogSlot, update) == 28, "DialogSlot.update");
VARDEK_STATIC_ASSERT(offsetof(CapRequest, name) == 4, "CapRequest.name");
VARDEK_STATIC_ASSERT(offsetof(CapRequest, options) == 20, "CapRequest.options");
VARDEK_STATIC_ASSERT(sizeof(CapRequest) == 24, "CapRequest is six words");
#else
/* Same order, pointers widened and naturally aligned. */
VARDEK_STATIC_ASSERT(offsetof(AttributeRequest, count) == 12, "AttributeRequest.count");
VARDEK_STATIC_ASSERT(sizeof(RegisterViewGroup) == 10, "RegisterViewGroup packed");
VARDEK_STATIC_ASSERT(offsetof(HostBreakpoint, command) == 56, "HostBreakpoint.command");
VARDEK_STATIC_ASSERT(offsetof(SerialRecord, data) == 16, "SerialRecord.data");
VARDEK_STATIC_ASSERT(offsetof(DownloadBlock, total) == 16, "DownloadBlock.total");
VARDEK_STATIC_ASSERT(offsetof(ProgressRecord, label) == 16, "ProgressRecord.label");
VARDEK_STATIC_ASSERT(offsetof(MenuEntry, slot) == 32, "MenuEntry.slot");
VARDEK_STATIC_ASSERT(offsetof(DialogSlot, update) == 40, "DialogSlot.update");
VARDEK_STATIC_ASSERT(offsetof(CapRequest, name) == 8, "CapRequest.name");
VARDEK_STATIC_ASSERT(offsetof(CapRequest, options) == 32, "CapRequest.options");
VARDEK_STATIC_ASSERT(sizeof(CapRequest) == 40, "CapRequest");
#endif

#undef VARDEK_STATIC_ASSERT

#endif /* VARDEK_HOST_INTERFACE_H */
