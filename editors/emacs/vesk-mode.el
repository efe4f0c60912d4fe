;;; vesk-mode.el --- Major mode for VeskScript, with the vesk-lsp language server  -*- lexical-binding: t; -*-

;; Copyright (c) 2026 The vesk-lsp maintainers
;; SPDX-License-Identifier: MIT

;; Version: 0.7.0
;; Keywords: languages
;; Package-Requires: ((emacs "27.1"))
;; URL: https://github.com/vesk-lsp/vesk-lsp

;;; Commentary:

;; VeskScript files (.vks scripts, .vkm modules, and scripts whose #! line
;; names vesk) open in `vesk-mode': comments, strings (triple-quoted and
;; templates too) and POD blocks, keywords, names in declarations, numbers,
;; and indentation by brackets.
;;
;; The mode registers the server `vesk-lsp --stdio' with eglot, and with
;; lsp-mode when that is loaded; start either as usual (M-x eglot, M-x lsp),
;; or from the hook:
;;
;;   (add-hook 'vesk-mode-hook #'eglot-ensure)
;;
;; The server's settings are `vesk-lsp-settings' (sent as initialization
;; options under "vesk"), and `vesk-lsp-trusted' nil tells it that the
;; workspace is untrusted, so that it runs no tools.  The workspace root is
;; the closest directory above the file holding vesk-distribution.json;
;; without one (and outside a version-controlled project), the folder above
;; the closest modules, inc, scripts or tests folder holding the file.

;;; Code:

(require 'cl-lib)

(defgroup vesk nil
  "VeskScript editing and the vesk-lsp language server."
  :group 'languages
  :prefix "vesk-")

(defcustom vesk-indent-offset 2
  "Columns of indentation for each level of brackets."
  :type 'integer
  :safe #'integerp)

(defconst vesk--installed-server
  (when load-file-name
    ;; PREFIX/share/emacs/site-lisp/vesk-mode.el: the server is PREFIX/bin/vesk-lsp.
    (expand-file-name "../../../bin/vesk-lsp" (file-name-directory load-file-name)))
  "The server installed with this file, when there is one.")

(defcustom vesk-lsp-program nil
  "The vesk-lsp program; nil finds it on `exec-path', else next to this file."
  :type '(choice (const :tag "Find it" nil) file))

(defcustom vesk-lsp-settings nil
  "The server's settings, as a plist sent under \"vesk\" in the initialization options.
For example (:moduleRoots [\"lib\"] :runtimeParserDiagnostics t)."
  :type 'plist)

(defcustom vesk-lsp-trusted t
  "Whether the workspace is trusted.
When nil the server is told so, and refuses to run the VeskScript tools
\(formatter, runtime parser, tests, documentation renderer, package verifier)."
  :type 'boolean
  :safe #'booleanp)

(defun vesk-lsp-program ()
  "The server program to start."
  (or vesk-lsp-program
      (executable-find "vesk-lsp")
      (and vesk--installed-server (file-executable-p vesk--installed-server) vesk--installed-server)
      "vesk-lsp"))

(defun vesk-lsp-initialization-options ()
  "The initialization options: the settings and the trust flag."
  (list :vesk (or vesk-lsp-settings #s(hash-table))
        :workspaceTrust (list :trusted (if vesk-lsp-trusted t :json-false))))

;;;; Syntax

(defvar vesk-mode-syntax-table
  (let ((table (make-syntax-table)))
    ;; Line comments // and block comments /* */.
    (modify-syntax-entry ?/ ". 124" table)
    (modify-syntax-entry ?* ". 23b" table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?\" "\"" table)
    (modify-syntax-entry ?\' "\"" table)
    (modify-syntax-entry ?` "\"" table)
    (modify-syntax-entry ?\\ "\\" table)
    (modify-syntax-entry ?_ "_" table)
    (modify-syntax-entry ?$ "." table)
    (dolist (char '(?+ ?- ?= ?< ?> ?! ?% ?& ?| ?^ ?~ ?@ ?# ?? ?:))
      (modify-syntax-entry char "." table))
    table)
  "Syntax table of `vesk-mode'.")

(defun vesk--multiline ()
  "Mark the text just matched as one unit for later propertizing."
  (put-text-property (match-beginning 0) (match-end 0) 'syntax-multiline t)
  nil)

(defconst vesk--syntax-propertize
  (syntax-propertize-rules
   ;; Triple-quoted strings and triple-backtick templates span lines and hold
   ;; single quotes of their kind: the first and last character are fences.
   ("\\(\"\\)\"\"\\(?:[^\"\\]\\|\\\\.\\|\"\"?[^\"]\\)*?\"\"\\(\"\\)"
    (0 (vesk--multiline)) (1 "|") (2 "|"))
   ("\\('\\)''\\(?:[^'\\]\\|\\\\.\\|''?[^']\\)*?''\\('\\)" (0 (vesk--multiline)) (1 "|") (2 "|"))
   ("\\(`\\)``\\(?:[^`\\]\\|\\\\.\\|``?[^`]\\)*?``\\(`\\)" (0 (vesk--multiline)) (1 "|") (2 "|"))
   ;; POD: from a line starting with "=" through the line starting with "=cut".
   ("^\\(=\\)[A-Za-z]\\(?:.\\|\n\\)*?\\(?:^=cut.*\\(\n\\)\\|\\'\\)" (0 (vesk--multiline)) (1 "!") (2 "!"))
   ;; The #! line is not code.
   ("\\`\\(#\\)!.*\\(\n\\)" (1 "!") (2 "!")))
  "Marks the multi-line tokens that the syntax table alone cannot describe.")

;;;; Highlighting

(defconst vesk-keywords
  '("from" "import" "as" "function" "method" "fn" "class" "trait" "let" "const" "extends"
    "with" "but" "do" "static" "weak" "get" "set" "clear" "has" "async" "await" "spawn"
    "return" "if" "unless" "else" "switch" "case" "default" "while" "for" "in" "next"
    "continue" "last" "try" "catch" "throw" "die" "new")
  "The statement and declaration keywords.")

(defconst vesk-operator-words
  '("or" "onlyif" "xor" "nor" "xnor" "and" "nand" "butnot" "divides" "eq" "ne" "gt" "ge"
    "lt" "le" "cmp" "eqi" "nei" "gti" "gei" "lti" "lei" "cmpi" "subsetof" "supersetof"
    "equivalentof" "instanceof" "does" "can" "union" "intersection" "mod" "not" "abs"
    "sqrt" "floor" "ceil" "round" "int" "uc" "lc" "length" "typeof")
  "The operators written as words.")

(defconst vesk-builtins '("say" "print" "warn" "assert" "debug")
  "The builtin statements.")

(defconst vesk-constants
  '("true" "false" "null" "self" "super" "__argc__" "__file__" "__global__" "__system__")
  "The literal and magic names.")

(defconst vesk-font-lock-keywords
  `(("\\`#!.*" 0 font-lock-preprocessor-face t)
    (,(concat "\\_<" (regexp-opt vesk-keywords t) "\\_>") . font-lock-keyword-face)
    (,(concat "\\_<" (regexp-opt vesk-operator-words t) "\\??\\_>") . font-lock-keyword-face)
    (,(concat "\\_<" (regexp-opt vesk-builtins t) "\\_>") . font-lock-builtin-face)
    (,(concat "\\_<" (regexp-opt vesk-constants t) "\\_>") . font-lock-constant-face)
    ("\\_<\\(?:function\\|method\\|fn\\)\\s-+\\([A-Za-z_][A-Za-z0-9_]*\\)" 1 font-lock-function-name-face)
    ("\\_<\\(?:class\\|trait\\|extends\\|with\\|does\\)\\s-+\\([A-Za-z_][A-Za-z0-9_]*\\)" 1 font-lock-type-face)
    ("\\_<from\\s-+\\([A-Za-z_][A-Za-z0-9_]*\\(?:/[A-Za-z_][A-Za-z0-9_]*\\)*\\)" 1 font-lock-constant-face)
    ("\\_<_?[A-Z][A-Za-z0-9_]*\\_>" . font-lock-type-face)
    ("\\_<\\(?:0x[0-9a-fA-F]+\\|0b[01]+\\|0o[0-7]+\\|[0-9]+\\(?:\\.[0-9]+\\)?\\(?:[eE][+-]?[0-9]+\\)?\\)\\_>"
     . font-lock-constant-face))
  "Highlighting of `vesk-mode'.")

;;;; Indentation

(defun vesk-indent-line ()
  "Indent the current line by the brackets that enclose it."
  (interactive)
  (let* ((savep (> (current-column) (current-indentation)))
         (state (save-excursion (syntax-ppss (line-beginning-position))))
         (depth (car state))
         (column
          (cond
           ;; Inside a string, a block comment or a POD block the line is left alone.
           ((or (nth 3 state) (nth 4 state)) nil)
           (t
            (save-excursion
              (back-to-indentation)
              (when (looking-at-p "[])}]") (setq depth (1- depth)))
              (* vesk-indent-offset (max depth 0)))))))
    (when column
      (if savep
          (save-excursion (indent-line-to column))
        (indent-line-to column)))))

;;;; Workspace root

(defun vesk--source-folder-parent (directory)
  "The folder above the closest modules, inc, scripts or tests folder holding DIRECTORY."
  (let ((folder (locate-dominating-file
                 directory
                 (lambda (dir)
                   (member (file-name-nondirectory (directory-file-name dir))
                           '("modules" "inc" "scripts" "tests"))))))
    (when folder
      (file-name-directory (directory-file-name (expand-file-name folder))))))

(defun vesk-project-find (directory)
  "The VeskScript distribution holding DIRECTORY, as a transient project.
Without vesk-distribution.json above it, the folder above the closest
modules, inc, scripts or tests folder holding it.  Only in `vesk-mode'
buffers, and only where no other project was found."
  (when (derived-mode-p 'vesk-mode)
    (let ((root (or (locate-dominating-file directory "vesk-distribution.json")
                    (vesk--source-folder-parent directory))))
      (when root (cons 'transient (expand-file-name root))))))

;;;; The mode

;;;###autoload
(define-derived-mode vesk-mode prog-mode "Vesk"
  "Major mode for VeskScript."
  :syntax-table vesk-mode-syntax-table
  (setq-local comment-start "// ")
  (setq-local comment-end "")
  (setq-local comment-start-skip "\\(?://+\\|/\\*+\\)\\s-*")
  (setq-local comment-end-skip "[ \t]*\\(\\s>\\|\\*+/\\)")
  (setq-local font-lock-defaults '(vesk-font-lock-keywords))
  (setq-local syntax-propertize-function vesk--syntax-propertize)
  (add-hook 'syntax-propertize-extend-region-functions #'syntax-propertize-multiline 'append t)
  (setq-local indent-line-function #'vesk-indent-line)
  (setq-local electric-indent-chars (append "{}()[]" electric-indent-chars)))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.vk[sm]\\'" . vesk-mode))
;;;###autoload
(add-to-list 'interpreter-mode-alist '("vesk" . vesk-mode))

;; After the version-control backends, so that a distribution inside a
;; repository is its own workspace only when the repository is not a project.
(add-hook 'project-find-functions #'vesk-project-find 50)

;;;; Language clients

(defun vesk--eglot-contact (&optional _interactive)
  "The eglot contact: the server, its arguments and initialization options."
  (list (vesk-lsp-program) "--stdio" :initializationOptions (vesk-lsp-initialization-options)))

(with-eval-after-load 'eglot
  (defvar eglot-server-programs)
  (add-to-list 'eglot-server-programs '(vesk-mode . vesk--eglot-contact)))

(declare-function lsp-register-client "lsp-mode")
(declare-function make-lsp-client "lsp-mode")
(declare-function lsp-stdio-connection "lsp-mode")
(declare-function lsp-activate-on "lsp-mode")

(with-eval-after-load 'lsp-mode
  (defvar lsp-language-id-configuration)
  (add-to-list 'lsp-language-id-configuration '(vesk-mode . "vesk"))
  (lsp-register-client
   (make-lsp-client
    :new-connection (lsp-stdio-connection (lambda () (list (vesk-lsp-program) "--stdio")))
    :activation-fn (lsp-activate-on "vesk")
    :initialization-options #'vesk-lsp-initialization-options
    :server-id 'vesk-lsp)))

(provide 'vesk-mode)

;;; vesk-mode.el ends here
