; Helpers for the integration test scripts of file-raw-yuv-422.
;
; The C++ harness (harness/gimp_batch.cc) writes one cases.scm per test
; binary that loads this file first and then runs every case through
; rawyuv-case. Results go to the console as single lines through
; gimp-message, which Script-Fu prints as "script-fu-Warning: <text>":
;
;   @@RAWYUV-BEGIN <case>
;   ... whatever the plug-in and GIMP print while the case runs ...
;   @@RAWYUV-END <case> OK<TAB>key=value<TAB>key=value ...
;   @@RAWYUV-END <case> ERROR<TAB>images=<n><TAB>error=<failure text>
;   @@RAWYUV-DONE
;
; "images" is the number of images the case left behind: the image count
; after the case minus the count before it.

(define rawyuv-last-error "")

; (catch HANDLER EXPR) evaluates HANDLER without telling what failed. The
; error hook sees the failure first: keep its text, then let catch go on.
(define (*error-hook* . args)
  (set! rawyuv-last-error
        (if (and (pair? args) (string? (car args))) (car args) "failure without text"))
  (apply throw args))

(define (rawyuv-text value)
  (cond ((string? value) value)
        ((number? value) (number->string value))
        ((boolean? value) (if value "#t" "#f"))
        (else "<unprintable>")))

(define rawyuv-tab (string #\tab))

(define (rawyuv-facts-text facts)
  (if (null? facts)
      ""
      (string-append rawyuv-tab (car (car facts)) "=" (rawyuv-text (cadr (car facts)))
                     (rawyuv-facts-text (cdr facts)))))

(define (rawyuv-say . parts)
  (gimp-message (apply string-append parts)))

(define (rawyuv-image-count)
  (car (gimp-image-list)))

; Runs (thunk), which returns a list of (key value) facts, and reports the
; outcome of the case named NAME.
(define (rawyuv-case name thunk)
  (let ((before (rawyuv-image-count)))
    (rawyuv-say "@@RAWYUV-BEGIN " name)
    (set! rawyuv-last-error "")
    (catch (rawyuv-say "@@RAWYUV-END " name " ERROR"
                       (rawyuv-facts-text
                        (list (list "images" (- (rawyuv-image-count) before))
                              (list "error" rawyuv-last-error))))
      (let ((facts (thunk)))
        (rawyuv-say "@@RAWYUV-END " name " OK"
                    (rawyuv-facts-text
                     (cons (list "images" (- (rawyuv-image-count) before)) facts)))))))

(define (rawyuv-done)
  (rawyuv-say "@@RAWYUV-DONE"))

; ---------------------------------------------------------------------------
; Stored values: gimp-procedural-db-set-data takes a byte count and a vector
; of bytes. A settings record is seven signed 32-bit integers, little-endian:
; valid, num_processors, width, height, subimages_x, subimages_y, raw_type.

(define (rawyuv-int32-bytes value)
  (let ((u (if (< value 0) (+ value 4294967296) value)))
    (list (modulo u 256)
          (modulo (quotient u 256) 256)
          (modulo (quotient u 65536) 256)
          (modulo (quotient u 16777216) 256))))

(define (rawyuv-record-bytes valid processors width height across down raw-type)
  (apply append (map rawyuv-int32-bytes
                     (list valid processors width height across down raw-type))))

(define (rawyuv-store-bytes proc bytes)
  (gimp-procedural-db-set-data proc (length bytes) (list->vector bytes)))

(define (rawyuv-store-record proc valid processors width height across down raw-type)
  (rawyuv-store-bytes proc (rawyuv-record-bytes valid processors width height
                                                across down raw-type)))

; ---------------------------------------------------------------------------
; Images.

(define (rawyuv-first-layer image)
  (vector-ref (cadr (gimp-image-get-layers image)) 0))

(define (rawyuv-image-facts image)
  (let* ((layers (gimp-image-get-layers image))
         (layer (vector-ref (cadr layers) 0)))
    (list (list "width" (car (gimp-image-width image)))
          (list "height" (car (gimp-image-height image)))
          (list "base-type" (car (gimp-image-base-type image)))
          (list "filename" (car (gimp-image-get-filename image)))
          (list "layers" (car layers))
          (list "layer-name" (car (gimp-item-get-name layer)))
          (list "layer-type" (car (gimp-drawable-type layer)))
          (list "has-alpha" (car (gimp-drawable-has-alpha layer)))
          (list "opacity" (car (gimp-layer-get-opacity layer)))
          (list "mode" (car (gimp-layer-get-mode layer))))))

; Writes the image's one layer as binary P6, byte for byte as GIMP holds it.
(define (rawyuv-export image ppm)
  (file-pnm-save RUN-NONINTERACTIVE image (rawyuv-first-layer image) ppm ppm 1))

(define (rawyuv-load mode file)
  (car (file-raw-yuv-422-load mode file file)))

; Loads FILE with the raw loader, writes the result to PPM and returns the
; image's facts.
(define (rawyuv-load-and-export mode file ppm)
  (let ((image (rawyuv-load mode file)))
    (rawyuv-export image ppm)
    (rawyuv-image-facts image)))

; The same through GIMP's own choice of handler by extension.
(define (rawyuv-file-load-and-export file ppm)
  (let ((image (car (gimp-file-load RUN-NONINTERACTIVE file file))))
    (rawyuv-export image ppm)
    (rawyuv-image-facts image)))

(define (rawyuv-open-ppm ppm)
  (car (file-pnm-load RUN-NONINTERACTIVE ppm ppm)))

(define (rawyuv-drawable image)
  (car (gimp-image-get-active-drawable image)))

(define (rawyuv-drawable-facts image)
  (let ((drawable (rawyuv-drawable image)))
    (list (list "bpp" (car (gimp-drawable-bpp drawable)))
          (list "drawable-type" (car (gimp-drawable-type drawable))))))

; Gives the drawable an alpha channel and makes the listed pixels, each a
; list (x y), fully transparent while keeping their colour.
(define (rawyuv-add-alpha image transparent)
  (let ((drawable (rawyuv-drawable image)))
    (gimp-layer-add-alpha drawable)
    (for-each (lambda (point)
                (let ((pixel (cadr (gimp-drawable-get-pixel drawable (car point) (cadr point)))))
                  (gimp-drawable-set-pixel drawable (car point) (cadr point) 4
                                           (vector (vector-ref pixel 0) (vector-ref pixel 1)
                                                   (vector-ref pixel 2) 0))))
              transparent)
    image))

(define (rawyuv-alpha-at image x y)
  (vector-ref (cadr (gimp-drawable-get-pixel (rawyuv-drawable image) x y)) 3))

(define (rawyuv-to-gray image)
  (gimp-image-convert-grayscale image)
  image)

(define (rawyuv-to-gray-alpha image)
  (gimp-image-convert-grayscale image)
  (gimp-layer-add-alpha (rawyuv-drawable image))
  image)

(define (rawyuv-to-indexed image)
  (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 16
                              FALSE FALSE "")
  image)

; Saves the active drawable of IMAGE with the raw writer and returns the
; drawable's facts.
(define (rawyuv-save mode image file raw-type across down)
  (let ((facts (rawyuv-drawable-facts image)))
    (file-raw-yuv-422-save mode image (rawyuv-drawable image) file file raw-type across down)
    facts))

; The same through GIMP's own choice of handler by extension.
(define (rawyuv-file-save image file)
  (let ((facts (rawyuv-drawable-facts image)))
    (gimp-file-save RUN-NONINTERACTIVE image (rawyuv-drawable image) file file)
    facts))

; Calls the save procedure with only the first COUNT of its 8 parameters,
; through the test plug-in test-raw-yuv-422-call-save (Script-Fu itself
; refuses calls with a wrong number of arguments). Gives the status the
; save returned and its message ("" for none).
(define (rawyuv-call-save-with-count image file count)
  (let ((result (test-raw-yuv-422-call-save RUN-NONINTERACTIVE image (rawyuv-drawable image)
                                            file count)))
    (list (list "status" (car result))
          (list "message" (cadr result)))))

; ---------------------------------------------------------------------------
; The procedure database.

(define (rawyuv-proc-facts proc)
  (let ((info (gimp-procedural-db-proc-info proc)))
    (list (list "blurb" (list-ref info 0))
          (list "help" (list-ref info 1))
          (list "author" (list-ref info 2))
          (list "copyright" (list-ref info 3))
          (list "date" (list-ref info 4))
          (list "proc-type" (list-ref info 5))
          (list "num-args" (list-ref info 6))
          (list "num-values" (list-ref info 7)))))

(define (rawyuv-arg-facts proc index)
  (let ((arg (gimp-procedural-db-proc-arg proc index)))
    (list (list "type" (list-ref arg 0))
          (list "name" (list-ref arg 1))
          (list "description" (list-ref arg 2)))))

(define (rawyuv-value-facts proc index)
  (let ((value (gimp-procedural-db-proc-val proc index)))
    (list (list "type" (list-ref value 0))
          (list "name" (list-ref value 1))
          (list "description" (list-ref value 2)))))

; ---------------------------------------------------------------------------
; Interactive calls, for the dialog tests (tests/dialog). A dialog that is
; not confirmed makes the call end with GIMP_PDB_CANCEL, which Script-Fu
; gives back as (#f) rather than as an error.

(define (rawyuv-cancelled? result)
  (and (pair? result) (not (car result))))

(define (rawyuv-join-numbers numbers)
  (cond ((null? numbers) "")
        ((null? (cdr numbers)) (number->string (car numbers)))
        (else (string-append (number->string (car numbers)) ","
                             (rawyuv-join-numbers (cdr numbers))))))

; The block stored under PROC as "b0,b1,...", or "none" when there is none.
(define (rawyuv-stored proc)
  (let ((data (catch #f (gimp-procedural-db-get-data proc))))
    (if (pair? data)
        (rawyuv-join-numbers (vector->list (cadr data)))
        "none")))

; Loads FILE through the load dialog. When the dialog was confirmed, the
; image goes to PPM and its facts are reported.
(define (rawyuv-dialog-load file ppm)
  (let ((result (file-raw-yuv-422-load RUN-INTERACTIVE file file)))
    (if (rawyuv-cancelled? result)
        (list (list "outcome" "cancel")
              (list "stored" (rawyuv-stored "file-raw-yuv-422-load")))
        (let ((image (car result)))
          (rawyuv-export image ppm)
          (append (list (list "outcome" "image")
                        (list "stored" (rawyuv-stored "file-raw-yuv-422-load")))
                  (rawyuv-image-facts image))))))

; Saves the picture of PPM to FILE in MODE (through the save dialog when
; interactive), with the parameters UYVY and 1 x 1, which only a
; non-interactive call takes.
(define (rawyuv-dialog-save mode ppm file)
  (let* ((image (rawyuv-open-ppm ppm))
         (result (file-raw-yuv-422-save mode image (rawyuv-drawable image) file file 0 1 1)))
    (gimp-image-delete image)
    (list (list "outcome" (if (rawyuv-cancelled? result) "cancel" "saved"))
          (list "stored" (rawyuv-stored "file-raw-yuv-422-save")))))
