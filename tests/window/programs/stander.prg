Stander
