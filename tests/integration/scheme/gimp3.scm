; The GIMP 3 half of the integration test helpers (see prelude.scm): calls
; of plug-in procedures with named arguments, results without counts,
; colours as lists, the export procedure in place of the save procedure,
; and the values GIMP keeps for a procedure in a file of the profile
; rather than in a data block. Script-Fu 3 cannot look into the procedure
; database, so a short Python batch reports a procedure's registration.

(define rawyuv-load-proc "file-raw-yuv-422-load")
(define rawyuv-save-proc "file-raw-yuv-422-export")

(define (rawyuv-image-count)
  (vector-length (car (gimp-get-images))))

; Python code run by GIMP's own Python batch interpreter.
(define (rawyuv-python code)
  (python-fu-eval #:run-mode RUN-NONINTERACTIVE #:script code))

; ---------------------------------------------------------------------------
; Kept values: GIMP 3 keeps a procedure's last values in
; plug-in-settings/GimpProcedureConfigRun-<procedure>.last of the profile
; and reads them for each interactive or last-values run. Writing that file
; is what storing a record is in GIMP 2.10. A record's fields map onto the
; procedures' arguments; GIMP 3 has no "valid" field.

(define rawyuv-settings-folder (string-append gimp-directory "/plug-in-settings"))
(rawyuv-python (string-append "import os; os.makedirs('" rawyuv-settings-folder
                              "', exist_ok=True)"))

(define (rawyuv-settings-file proc)
  (string-append rawyuv-settings-folder "/GimpProcedureConfigRun-" proc ".last"))

(define (rawyuv-setting name value)
  (string-append "(" name " " (number->string value) ")"))

; A record stored for the loader also stands for what a GIMP 2.10 script
; gives a non-interactive load: GIMP 2.10's loader takes the stored record
; in every run mode, GIMP 3's reads no kept values in a non-interactive run
; but takes the geometry as named arguments. So the record a case stored
; for the loader is given as the arguments of the case's non-interactive
; loads.
(define rawyuv-given-load-arguments '())

(define (rawyuv-case-begins)
  (set! rawyuv-given-load-arguments '()))

(define (rawyuv-store-record proc valid processors width height across down raw-type)
  (if (string=? proc rawyuv-load-proc)
      (set! rawyuv-given-load-arguments
            (list width height across down raw-type processors)))
  (rawyuv-write-lines
   (rawyuv-settings-file proc)
   (append (list "# settings" "")
           (if (string=? proc rawyuv-load-proc)
               (list (rawyuv-setting "width" width) (rawyuv-setting "height" height)
                     (rawyuv-setting "subimages-x" across) (rawyuv-setting "subimages-y" down)
                     (rawyuv-setting "raw-type" raw-type)
                     (rawyuv-setting "num-processors" processors)
                     ; A record has no precision: the 8-bit default, as GIMP keeps it.
                     (rawyuv-setting "precision" 0)
                     ; the load dialog's aux choice, off as GIMP 3 writes it
                     "(open-known-sizes no)")
               (list (rawyuv-setting "raw-type" raw-type) (rawyuv-setting "subimages-x" across)
                     (rawyuv-setting "subimages-y" down)))
           (list "" "# end of settings"))))

; The settings kept for PROC, "(name value)" each, joined by ",", or "none".
(define (rawyuv-stored proc)
  (let ((lines (rawyuv-read-lines (rawyuv-settings-file proc))))
    (if (not lines)
        "none"
        (rawyuv-join "," (let keep ((rest lines))
                           (cond ((null? rest) '())
                                 ((and (> (string-length (car rest)) 0)
                                       (char=? (string-ref (car rest) 0) #\())
                                  (cons (car rest) (keep (cdr rest))))
                                 (else (keep (cdr rest)))))))))

; GIMP 3 keeps its last values across restarts in the same file.
(define (rawyuv-kept proc) (rawyuv-stored proc))

; ---------------------------------------------------------------------------
; Images.

(define (rawyuv-layers image)
  (car (gimp-image-get-layers image)))

(define (rawyuv-first-layer image)
  (vector-ref (rawyuv-layers image) 0))

; An image loaded from a batch has no file in GIMP 3 (gimp-image-get-file
; gives "" with a warning on the console).
(define (rawyuv-image-facts image)
  (let* ((layers (rawyuv-layers image))
         (layer (vector-ref layers 0)))
    (list (list "width" (car (gimp-image-get-width image)))
          (list "height" (car (gimp-image-get-height image)))
          (list "base-type" (car (gimp-image-get-base-type image)))
          (list "filename" (car (gimp-image-get-file image)))
          (list "layers" (vector-length layers))
          (list "layer-name" (car (gimp-item-get-name layer)))
          (list "layer-type" (car (gimp-drawable-type layer)))
          (list "has-alpha" (car (gimp-drawable-has-alpha layer)))
          (list "opacity" (car (gimp-layer-get-opacity layer)))
          (list "mode" (car (gimp-layer-get-mode layer))))))

; Writes the image as binary P6, byte for byte as GIMP holds it (an image
; with alpha would be composited onto white).
(define (rawyuv-export image ppm)
  (file-ppm-export #:run-mode RUN-NONINTERACTIVE #:image image #:file ppm))

; A new RGB image of WIDTH x HEIGHT with one white layer.
(define (rawyuv-new-image width height)
  (let* ((image (car (gimp-image-new width height RGB)))
         (layer (car (gimp-layer-new image "layer" width height RGB-IMAGE 100 LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer image layer 0 0)
    (gimp-drawable-fill layer FILL-WHITE)
    image))

(define (rawyuv-load-call mode file)
  (let ((given rawyuv-given-load-arguments))
    (if (or (null? given) (not (= mode RUN-NONINTERACTIVE)))
        (file-raw-yuv-422-load #:run-mode mode #:file file)
        (file-raw-yuv-422-load #:run-mode mode #:file file
                               #:width (list-ref given 0) #:height (list-ref given 1)
                               #:subimages-x (list-ref given 2) #:subimages-y (list-ref given 3)
                               #:raw-type (list-ref given 4) #:num-processors (list-ref given 5)))))

; A load given its geometry: the load procedure's named arguments.
(define (rawyuv-load-with-geometry mode file width height across down raw-type processors)
  (car (file-raw-yuv-422-load #:run-mode mode #:file file #:width width #:height height
                              #:subimages-x across #:subimages-y down #:raw-type raw-type
                              #:num-processors processors)))

(define (rawyuv-asking-load-call mode file)
  (file-raw-yuv-422-load-asking #:run-mode mode #:file file))

; The load's aux argument, among the settings GIMP keeps for it.
(define (rawyuv-known-sizes-choice)
  (let ((lines (rawyuv-read-lines (rawyuv-settings-file rawyuv-load-proc))))
    (cond ((not lines) "none")
          ((member "(open-known-sizes yes)" lines) "on")
          ((member "(open-known-sizes no)" lines) "off")
          (else "none"))))

(define (rawyuv-load-thumb file size)
  (file-raw-yuv-422-load-thumb #:file file #:thumb-size size))

(define (rawyuv-file-load file)
  (car (gimp-file-load RUN-NONINTERACTIVE file)))

(define (rawyuv-open-ppm ppm)
  (car (file-pnm-load #:run-mode RUN-NONINTERACTIVE #:file ppm)))

; The loaded or opened image's one layer is its selected drawable.
(define (rawyuv-drawable image)
  (vector-ref (car (gimp-image-get-selected-drawables image)) 0))

; The picture of PPM with a blue layer of WIDTH x HEIGHT over it at X, Y,
; the blue one selected.
(define (rawyuv-two-layer-image ppm x y width height)
  (let* ((image (rawyuv-open-ppm ppm))
         (blue (car (gimp-layer-new image "blue" width height RGB-IMAGE 100 LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer image blue 0 -1)
    (gimp-context-set-foreground '(0 0 255))
    (gimp-drawable-fill blue FILL-FOREGROUND)
    (gimp-layer-set-offsets blue x y)
    (gimp-image-set-selected-layers image (vector blue))
    image))

(define (rawyuv-drawable-facts image)
  (let ((drawable (rawyuv-drawable image)))
    (list (list "bpp" (car (gimp-drawable-get-bpp drawable)))
          (list "drawable-type" (car (gimp-drawable-type drawable))))))

; Makes the listed pixels of DRAWABLE, each a list (x y), fully
; transparent while keeping their colour.
(define (rawyuv-make-transparent drawable points)
  (for-each (lambda (point)
              (let ((pixel (car (gimp-drawable-get-pixel drawable (car point) (cadr point)))))
                (gimp-drawable-set-pixel drawable (car point) (cadr point)
                                         (list (list-ref pixel 0) (list-ref pixel 1)
                                               (list-ref pixel 2) 0))))
            points))

(define (rawyuv-add-alpha image transparent)
  (let ((drawable (rawyuv-drawable image)))
    (gimp-layer-add-alpha drawable)
    (rawyuv-make-transparent drawable transparent)
    image))

(define (rawyuv-alpha-at image x y)
  (list-ref (car (gimp-drawable-get-pixel (rawyuv-drawable image) x y)) 3))

; GIMP hands the export a flattened copy of IMAGE; the image stays as it is.
(define (rawyuv-save-call mode image file raw-type across down)
  (file-raw-yuv-422-export #:run-mode mode #:image image #:file file #:raw-type raw-type
                           #:subimages-x across #:subimages-y down))

(define (rawyuv-file-save image file)
  (let ((facts (rawyuv-drawable-facts image)))
    (gimp-file-save RUN-NONINTERACTIVE image file -1)
    facts))

; ---------------------------------------------------------------------------
; The procedure database, through Python: the facts go to a file of
; "key<TAB>value" lines, read back as (key value) facts. The keys of GIMP
; 2.10 where there is one; "type" is the GType's name, "nick" the label a
; dialog shows, and an integer argument gives "min", "max" and "default".

(define rawyuv-facts-file (string-append gimp-directory "/rawyuv-pdb-facts.txt"))

(define (rawyuv-pdb-facts python-body)
  (rawyuv-python
   (string-append
    "from gi.repository import Gimp, GObject\n"
    "facts = []\n"
    python-body
    "with open('" rawyuv-facts-file "', 'w') as out:\n"
    "    for key, value in facts:\n"
    "        out.write(key + '\\t' + str(value).replace('\\n', ' ') + '\\n')\n"))
  (map (lambda (line)
         (let loop ((i 0))
           (if (char=? (string-ref line i) #\tab)
               (let ((value (substring line (+ i 1) (string-length line))))
                 (list (substring line 0 i)
                       (if (string->number value) (string->number value) value)))
               (loop (+ i 1)))))
       (rawyuv-read-lines rawyuv-facts-file)))

(define (rawyuv-python-proc proc)
  (string-append "p = Gimp.get_pdb().lookup_procedure('" proc "')\n"))

(define (rawyuv-proc-facts proc)
  (rawyuv-pdb-facts
   (string-append
    (rawyuv-python-proc proc)
    "facts += [('blurb', p.get_blurb()), ('help', p.get_help()), ('author', p.get_authors()),\n"
    "          ('copyright', p.get_copyright()), ('date', p.get_date()),\n"
    "          ('proc-type', int(p.get_proc_type())), ('menu-label', p.get_menu_label()),\n"
    "          ('num-args', len(p.get_arguments())), ('num-values', len(p.get_return_values()))]\n")))

(define (rawyuv-spec-facts list-call index)
  (string-append
   "a = p." list-call "()[" (number->string index) "]\n"
   "facts += [('type', GObject.type_name(a.value_type)), ('name', a.name),\n"
   "          ('nick', a.get_nick()), ('description', a.get_blurb())]\n"
   "if GObject.type_name(a.value_type) == 'gint':\n"
   "    facts += [('min', a.minimum), ('max', a.maximum), ('default', a.default_value)]\n"))

(define (rawyuv-arg-facts proc index)
  (rawyuv-pdb-facts (string-append (rawyuv-python-proc proc)
                                   (rawyuv-spec-facts "get_arguments" index))))

(define (rawyuv-value-facts proc index)
  (rawyuv-pdb-facts (string-append (rawyuv-python-proc proc)
                                   (rawyuv-spec-facts "get_return_values" index))))
