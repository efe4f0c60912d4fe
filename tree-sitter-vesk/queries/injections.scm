; Embedded languages in VeskScript: POD documentation blocks are POD.

((pod_block) @injection.content
  (#set! injection.language "pod"))
