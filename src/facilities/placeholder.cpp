// Shell facilities that need no window system (SQL, secrets) live in this folder.
