; Folds for VeskScript: the regions the server's folding ranges offer, and POD blocks.

[
  (block)
  (class_body)
  (trait_body)
  (dict_literal)
  (parameter_list)
  (switch_statement)
  (comment)
  (pod_block)
] @fold
